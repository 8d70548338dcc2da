#pragma once

// Shared parts of the HTTP tests: printing Qt values, awaiting tasks, and the
// log capture of tests/support.

#include "app/common/common_print.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"
#include "tests/support/log_capture.h"

#include <QStringList>

#include <gtest/gtest.h>
