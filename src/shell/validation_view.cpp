/*
 * Holds the hook table, zeroed so that each hook starts null.
 */
#include "shell/validation_view.h"

ValidationViewHooks g_validationViewHooks = {};
