// A fresh folder under $TMPDIR for one test, removed with its content (the
// test-support library's).
#pragma once

#include "tests/support/TempFolder.h"

using tessary::test::TempFolder;
