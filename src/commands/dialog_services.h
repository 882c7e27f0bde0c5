// Joins the dialogs that other parts of the program borrow: the file
// chooser, Insert Function and Insert Character for the task dialogs and the
// task functions, and the picture window for ShowPicture.
#pragma once

void InstallDialogServices();
