// The six windows, registered for creation in the order the program creates them; the first
// is the main window.
#pragma once

#include "app/application.h"

void RegisterForms(fmx::TApplication& application);
