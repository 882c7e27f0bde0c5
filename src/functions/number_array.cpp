#include "functions/number_array.h"

#include <cmath>

#include "model/error_state.h"
#include "model/memory.h"

double* AllocateNumberArray() {
    void* block = WorkbookAlloc(sizeof(double) * kNumberArrayCapacity);
    if (!block) SetError(kErrOutOfMemory);
    return static_cast<double*>(block);
}

void FreeNumberArray(double* array) {
    if (array) WorkbookFree(array);
}

double MeanOfArray(const double* array, int32_t n) {
    if (n <= 0) return 0;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += array[i];
    return sum / n;
}

double Square(double x) { return x * x; }

double DeviationSquaresOfArray(const double* array, int32_t n) {
    double mean = MeanOfArray(array, n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += Square(array[i] - mean);
    return sum;
}

double SampleStdevOfArray(const double* array, int32_t n) {
    if (n < 2) return 0;
    return std::sqrt(DeviationSquaresOfArray(array, n) / (n - 1));
}
