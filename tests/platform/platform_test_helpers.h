#pragma once

#include "support/await_task.h"
#include "support/manual_clock.h"

#include <stdexcept>
