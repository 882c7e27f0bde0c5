// Resource numbers shared by the resource script and the code.
#pragma once

#define IDS_ERROR_BASE 2000
