#pragma once
// The former name of TCriticalSection.h, kept only for the files that have not moved
// to the new name yet; new code includes "platform/TCriticalSection.h".
#include "platform/TCriticalSection.h"
