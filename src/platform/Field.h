#pragma once
// The former name of TField.h, kept only for the files that have not moved
// to the new name yet; new code includes "platform/TField.h".
#include "platform/TField.h"
