#pragma once
// The former name of TDataSet.h, kept only for the files that have not moved
// to the new name yet; new code includes "platform/TDataSet.h".
#include "platform/TDataSet.h"
