// ICU for the Windows build: see icu_win32.h.
#pragma once
#include "unicode/icu_win32.h"
