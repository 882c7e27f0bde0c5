// The command interpreter behind velmo-script.
#pragma once
#include <string>

struct ScriptResult {
    std::string output;   // one line per query, UTF-8
    std::string message;  // why the run stopped, for a bad command
    int exitCode = 0;     // 0 ran to the end, 2 a bad command
};

// Runs a whole script (UTF-8 text, one command a line) on a fresh workbook.
ScriptResult RunScript(const std::string& script);
