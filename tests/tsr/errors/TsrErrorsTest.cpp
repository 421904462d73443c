/*
 * Pins down how numeric error codes become messages, exceptions and log lines. Result codes and
 * reason numbers have separate text tables, and a reason text can take a name. TTsrLastError keeps
 * the latest reason, negated, with its name; RaiseEngineError joins it with a context and a result
 * code into the exception to throw. The last test attaches a session log to TTsrLastError and
 * checks which entries reach the files and how older files are shifted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TTsrSessionLog.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrResultCodes.h"

using namespace traxel;

TEST(TsrErrors, TablesHaveTheirFullSize) {
    EXPECT_EQ(ResultTextCount(), 65);
    EXPECT_EQ(ReasonTextCount(), 173);
    int filled = 0;
    // Numbers without a text give an empty format, as 15 does, so the loop counts the filled
    // entries and not the width of the range.
    for (int r = tsr_reason::First; r <= tsr_reason::Last; ++r)
        if (!ReasonFormat(r).empty()) ++filled;
    EXPECT_EQ(filled, 173);
}

TEST(TsrErrors, ResultTexts) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {-1, "Cannot open table"},
        {-12, "Wrong password"},
        {-58, "Database not found"},
        {-104, "The statement handle is invalid"},
        {-205, "Import failed"},
        {-9, "Unknown error"},   // a gap in the table
        {77, "Unknown error"},   // far outside it
        {-28, "Unknown error"},  // reason numbers are not result codes
    };
    for (const Case& c : cases) EXPECT_EQ(ResultText(c.code), c.text) << c.code;
}

TEST(TsrErrors, ReasonTextsFillTheName) {
    EXPECT_EQ(ReasonText(28, "ByName"), "Inconsistent definition for index \"ByName\"");
    // Reason 135 has no wording of its own: the name becomes the whole text. Reason 19 below is
    // the opposite case and ignores the name.
    EXPECT_EQ(ReasonText(135, "free text"), "free text");
    EXPECT_EQ(ReasonText(19, "x"), "Record not found");
    EXPECT_EQ(ReasonFormat(15), "");   // gap
    EXPECT_EQ(ReasonFormat(0), "");
    EXPECT_EQ(ReasonFormat(188), "");
    EXPECT_EQ(ReasonFormat(tsr_reason::InvalidLockFile),
              "The locking file \"%s\" is either invalid or is not compatible with this application. "
              "Delete it and try again");
}

TEST(TsrErrors, EngineExceptionCarriesReasonAndName) {
    ETsrEngine e(tsr_reason::CannotOpenFile, "kunden.dat");
    EXPECT_EQ(e.Reason, 1);
    EXPECT_EQ(e.Name, "kunden.dat");
    EXPECT_EQ(e.Message(), "Cannot open file \"kunden.dat\"");
    TTsrLastError last;
    last.SetFromEngine(e);
    // The exception carries the reason as positive 1, while TTsrLastError stores it negated.
    EXPECT_EQ(last.Reason(), -1);
    EXPECT_EQ(last.LastReasonText(), "Cannot open file \"kunden.dat\"");
}

TEST(TsrErrors, LastReasonStoresNegatedAndClears) {
    TTsrLastError last;
    EXPECT_EQ(last.LastReasonText(), "");
    last.SetLastReason(28, "idx");
    EXPECT_EQ(last.Reason(), -28);
    EXPECT_EQ(last.GetState(), TTsrLastError::ReasonSet);
    last.SetLastReason(tsr_reason::ClearTexts, "");
    EXPECT_EQ(last.Reason(), -28);  // 9999 clears the texts only
    EXPECT_EQ(last.Name(), "");
    last.SetLastReason(500, "n");  // outside the table: stored as given
    EXPECT_EQ(last.Reason(), -500);
    EXPECT_EQ(last.LastReasonText(), "");
}

namespace {
// Returns a copy of the exception so that the caller can compare its fields. ADD_FAILURE is used
// because FAIL returns without a value and can't stand in a function that returns one; the dummy
// at the end is reached only when nothing was thrown.
ETesseraError CatchRaise(const TTsrLastError& last, const std::string& ctx, int code) {
    try {
        RaiseEngineError(last, ctx, code);
    } catch (const ETesseraError& e) {
        return e;
    }
    ADD_FAILURE() << "no ETesseraError";
    return ETesseraError("", 0, 0);
}
}  // namespace

TEST(TsrErrors, RaiseComposesTheMessage) {
    TTsrLastError none;
    ETesseraError e1 = CatchRaise(none, "Opening table \"t\"", -1);
    EXPECT_EQ(e1.Message(), "Opening table \"t\": Cannot open table");
    EXPECT_EQ(e1.ErrorCode, -1);
    EXPECT_EQ(e1.ReasonCode, 0);

    TTsrLastError last;
    last.SetLastReason(28, "ByDate");
    // -28 is not a result code, so its part reads "Unknown error", and the stored reason text
    // follows after a full stop.
    ETesseraError e2 = CatchRaise(last, "Opening table \"t\"", -28);
    EXPECT_EQ(e2.Message(),
              "Opening table \"t\": Unknown error. Inconsistent definition for index \"ByDate\"");
    EXPECT_EQ(e2.ErrorCode, -28);
    EXPECT_EQ(e2.ReasonCode, -28);

    // For -100 the reason text takes the place of the result text instead of following it.
    ETesseraError e3 = CatchRaise(last, "Reading Data", -100);
    EXPECT_EQ(e3.Message(), "Reading Data: Inconsistent definition for index \"ByDate\"");
    EXPECT_EQ(e3.ReasonCode, -28);
}

TEST(TsrErrors, SessionFailuresArePlainDatabaseErrors) {
    TTsrLastError last;
    last.SetLastReason(1, "f");
    for (int code : {-105, -106, -107, -108}) {
        try {
            RaiseEngineError(last, "ctx", code);
            FAIL();
        } catch (const ETesseraError&) {
            FAIL() << "session failure " << code << " must not be an ETesseraError";
        } catch (const EDatabaseError& e) {
            // A reason is stored in last, yet the message holds only the context and the result
            // text.
            EXPECT_EQ(e.Message(), "ctx: " + ResultText(code));
        }
    }
    // -104 lies just outside the session group and still gives an ETesseraError.
    EXPECT_THROW(RaiseEngineError(last, "ctx", -104), ETesseraError);
}

namespace {
// A file that can't be opened gives an empty string, so the searches for expected text then fail.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(TsrErrors, SessionLogRotatesGenerationsAndFiltersLevels) {
    TempDir dir;
    // Each round opens a new log and pushes the earlier ones back by one generation. Five are
    // kept, so after seven rounds the files hold rounds 7 down to 3, and rounds 1 and 2 are gone.
    for (int round = 1; round <= 7; ++round) {
        TTsrSessionLog log(dir.Path(), 3, 2);
        log.Open();
        log.Write(2, "Round", std::to_string(round));
        log.Write(3, "Hidden", "too detailed");
        TTsrLastError last;
        // The log is declared before last and so outlives the pointer handed over here.
        last.SetLog(&log);
        last.SetLastReason(19, "quiet");
        last.SetLastReason(1, "loud.dat");
        log.Close();
    }
    // Serves only to build file names. It is never opened, so generation 1 is still round 7.
    TTsrSessionLog probe(dir.Path(), 3, 2);
    EXPECT_FALSE(FileExists(probe.FileName(6)));
    for (int gen = 1; gen <= 5; ++gen) {
        std::string text = ReadText(probe.FileName(gen));
        EXPECT_NE(text.find("Tessera log file opened"), std::string::npos);
        EXPECT_NE(text.find("Tessera log file closed"), std::string::npos);
        // Generation 1 holds round 7 and generation 5 holds round 3, hence 8 - gen. The spaces
        // matter: the title is padded so that the text starts in a fixed column, as in the "Error
        // 1" line below.
        EXPECT_NE(text.find(" Round                " + std::to_string(8 - gen)), std::string::npos) << text;
        EXPECT_EQ(text.find("too detailed"), std::string::npos);
        EXPECT_EQ(text.find("quiet"), std::string::npos);
        EXPECT_NE(text.find("Error 1              Cannot open file \"loud.dat\""), std::string::npos) << text;
    }
    // The 3 in the name is the constructor's second argument, and the generation follows with two
    // digits.
    EXPECT_NE(probe.FileName(1).find("TsrLog3_01.txt"), std::string::npos);
}
