#pragma once
// General utilities: messages, settings, paths, text and value helpers, file
// kinds and printing. Including this header gives the whole unit, with the
// text trimming and line splitting it shares with the engines.
#include "platform/TextLines.h"
#include "platform/TextTrim.h"
#include "util/TApplication.h"
#include "util/DateText.h"
#include "util/Escaping.h"
#include "util/FileKinds.h"
#include "util/IniFiles.h"
#include "util/TIniDocument.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/Printing.h"
#include "util/RegionalSettings.h"
#include "util/Registry.h"
#include "util/StartUp.h"
#include "util/TextFiles.h"
#include "util/TextLists.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"
#include "util/ValueText.h"
