/*
 * Checks the code-to-name lookup Tarn::ResultString from two independent sides. One side is a
 * hand-written reference of groups, which ReferenceTable expands into a map from code to name; the
 * tests compare the lookup with that map in both directions, so a missing name and a surplus code
 * both show. The other side is the library's own row table, tested for order, size and group
 * layout without using the reference. Both sides have to arrive at 265 entries, so adding or
 * removing a code means changing the reference data and the literal totals together.
 */
#include <tarn/Result.h>

#include "foundation/ResultTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The exact text expected for a value that is not a code, negative values included. Comparisons
// against it go by content, not by address.
constexpr const wchar_t* kUnknown = L"Unknown Result!!!";
// Marks an absent base or end code in a Group. INT_MIN can serve because it is not a code itself:
// EdgeCases expects the unknown text for it.
constexpr int kNoCode = INT_MIN;

// Checked while compiling, so a changed value stops the build before any test runs. The samples
// pin positions inside a group: ResultInvalidParameter is the fourth general member, 101 + 3 =
// 104.
static_assert(Tarn::ResultSucceeded == 0 && Tarn::ResultUnknownError == 1);
static_assert(Tarn::ResultOutOfMemory == 102 && Tarn::ResultInvalidParameter == 104);
static_assert(Tarn::ResultFailed == 105 && Tarn::ResultNotSupported == 127 && Tarn::ResultResume == 142);
// The last database code: 38 members starting at 100001 end at 100001 + 37 = 100038.
static_assert(Tarn::ResultDatabaseRecoverySetProgress == 100038);

// The values sit on the borders of the ranges: the last member of a group and the number after it
// (142 and 143, 1014 and 1015, 10005 and 10006), end markers and their neighbours (998 and 999,
// 20000 and 20001), and numbers between groups such as 1300 or 1650. The negatives -100 and -105
// mirror real codes, so a lookup that dropped the sign would fail here.
TEST(ResultString, EdgeCases) {
    const struct {
        int code;
        const wchar_t* name;
    } cases[] = {
        {0, L"ResultSucceeded"},
        {1, L"ResultUnknownError"},
        {2, kUnknown},
        {99, kUnknown},
        {-1, kUnknown},
        {-100, kUnknown},
        {-105, kUnknown},
        {100, L"ResultGeneral"},
        {105, L"ResultFailed"},
        {134, L"ResultLostedHandle"},
        {142, L"ResultResume"},
        {143, kUnknown},
        {998, kUnknown},
        {999, L"ResultGeneralEnd"},
        {1000, L"ResultConnection"},
        {1014, L"ResultDeviceMissmatchedModel"},
        {1015, kUnknown},
        {1723, L"ResultStreamStoppedByOverwrited"},
        {1300, kUnknown},
        {1399, kUnknown},
        {1650, kUnknown},
        {2600, kUnknown},
        {9999, kUnknown},
        {10000, L"ResultProtocol"},
        {10005, L"ResultProtocolDeniedPermission"},
        {10006, kUnknown},
        {10099, kUnknown},
        {20000, L"ResultProtocolEnd"},
        {20001, kUnknown},
        {100000, kUnknown},
        {100001, L"ResultDatabaseDuplicatedVolume"},
        {100038, L"ResultDatabaseRecoverySetProgress"},
        {100039, kUnknown},
        {INT_MAX, kUnknown},
        {INT_MIN, kUnknown},
    };
    // EXPECT_STREQ compares the characters of the wide strings; EXPECT_EQ would compare the
    // pointers, and equal texts may lie at different addresses.
    for (const auto& c : cases) EXPECT_STREQ(Tarn::ResultString(c.code), c.name) << "code " << c.code;
}

// Repeated calls have to give back the same address, for the unknown text as well (2, -1 and
// INT_MAX), which rules out a fresh buffer for each call.
TEST(ResultString, SamePointerForSameCode) {
    for (int code : {0, 1, 105, 999, 20000, 100038, 2, -1, INT_MAX}) {
        const wchar_t* first = Tarn::ResultString(code);
        // Has to come first: two null results would compare equal below and pass.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Tarn::ResultString(code), first) << "code " << code;
    }
}

// The groups as the product defines them: base code, end marker, first member code, the base's name and
// the members' names in code order. Written out independently of the library's table.
struct Group {
    int base;
    int end;
    // Held apart from base because the database entry has members but no base code to count from.
    int first;
    // Also the stem of the end marker's name: ResultLogin gives ResultLoginEnd.
    const wchar_t* name;
    // Position decides the code, first + index, so a name inserted in the middle moves every later
    // one up by 1.
    std::vector<const wchar_t*> members;
};

// The list is built on the first call and lives until the program exits, so callers may keep the
// reference.
const std::vector<Group>& ReferenceGroups() {
    static const std::vector<Group> groups = {
        {100, 999, 101, L"ResultGeneral", {
            L"ResultNone", L"ResultOutOfMemory", L"ResultNotEnoughMemory", L"ResultInvalidParameter",
            L"ResultFailed", L"ResultCreated", L"ResultOpened", L"ResultStarted", L"ResultStopped",
            L"ResultInitialized", L"ResultCreating", L"ResultOpening", L"ResultStarting", L"ResultStopping",
            L"ResultAlreadyExisted", L"ResultAlreadyCreated", L"ResultAlreadyOpened", L"ResultAlreadyStarted",
            L"ResultAlreadyInitialized", L"ResultAlreadyDid", L"ResultNotExisted", L"ResultNotCreated",
            L"ResultNotOpened", L"ResultNotStarted", L"ResultNotInitialized", L"ResultNotImplemented",
            L"ResultNotSupported", L"ResultNotFound", L"ResultOpenFailed", L"ResultCreateFailed",
            L"ResultStartFailed", L"ResultUnknownFormat", L"ResultInvalidHandle", L"ResultLostedHandle",
            L"ResultPending", L"ResultBusy", L"ResultCanceled", L"ResultNeedObserver", L"ResultSomeSucceeded",
            L"ResultPause", L"ResultSuspend", L"ResultResume",
        }},
        {1000, 1099, 1001, L"ResultConnection", {
            L"ResultConnected", L"ResultConnectionFailed", L"ResultNotConnected", L"ResultAlreadyConnected",
            L"ResultConnecting", L"ResultNotListened", L"ResultAlreadyListened", L"ResultHostNotFound",
            L"ResultConnectionTimeout", L"ResultDisconnected", L"ResultDisconnecting", L"ResultRetryConnection",
            L"ResultRetryConnectionStopped", L"ResultDeviceMissmatchedModel",
        }},
        {1100, 1199, 1101, L"ResultMgntAuth", {
            L"ResultMgntAuthenticated", L"ResultMgntAlreadyAuthenticated", L"ResultMgntNotAuthenticated",
            L"ResultMgntAuthenticating",
        }},
        {1200, 1299, 1201, L"ResultLogin", {
            L"ResultLoginAuthenticated", L"ResultLoginAlreadyAuthenticated", L"ResultLoginNotAuthenticated",
            L"ResultLoginUnknownUser", L"ResultLoginInvalidPassword", L"ResultLogoutSucceeded",
            L"ResultLoginAuthenticating", L"ResultLoginRemoteRestricted", L"ResultLoginRemoteMaximumExceed",
            L"ResultLoginRemoteNotAdminGroup",
        }},
        {1400, 1499, 1401, L"ResultRenderer", {
            L"ResultNoRender", L"ResultNotRendered",
        }},
        {1500, 1599, 1501, L"ResultFile", {
            L"ResultFileInvalidPath", L"ResultFileOpenFailed", L"ResultFileReadFailed", L"ResultFileWriteFailed",
            L"ResultFileSeekFailed", L"ResultFileSeekEnd", L"ResultFileBroken", L"ResultFileMaxSize",
            L"ResultFileAlreadyOpened", L"ResultFileNotExist",
        }},
        {1700, 1799, 1701, L"ResultStream", {
            L"ResultLastFrame", L"ResultSkipStream", L"ResultInvalidStream", L"ResultDecodeFailed",
            L"ResultDecodePass", L"ResultAlreadyPlaying", L"ResultPreStartedStream", L"ResultNotStreaming",
            L"ResultDamagedStream", L"ResultRetryStreaming", L"ResultRetryStreamingStopped",
            L"ResultStreamingBufferEmpty", L"ResultStreamBufferFull", L"ResultStreamBlocked",
            L"ResultStreamDuplicated", L"ResultStreamNoHasIntraFrame", L"ResultStreamEnded",
            L"ResultSyncObjectFull", L"ResultSyncRequireNewObject", L"ResultSyncPreviousObject",
            L"ResultSyncStreamSeparated", L"ResultStreamingMaximumExceed", L"ResultStreamStoppedByOverwrited",
        }},
        {1800, 1899, 1801, L"ResultCodec", {
            L"ResultCodecNotSupportedColorSpace",
        }},
        {1900, 1999, 1901, L"ResultTimeSync", {
            L"ResultTimeSyncBefore", L"ResultTimeSyncCompleted", L"ResultUnknownTimeZone",
            L"ResultNetworkOpenFail", L"ResultInvalidServerUrl", L"ResultServerConnectionTimeOut",
            L"ResultSynchronizedFail",
        }},
        {2000, 2099, 2001, L"ResultBackup", {
            L"ResultBackupMovieFileOverSize2GB", L"ResultBackupMovieFileOverMaxSize",
            L"ResultBackupMovieFileNotEnoughSpace", L"ResultBackupStarted", L"ResultBackupProgress",
            L"ResultBackupCanceled", L"ResultBackupNoData", L"ResultBackupCompleted",
            L"ResultBackupFileSizeIsOver", L"ResultBackupBurningStarted", L"ResultBackupBurningContinue",
            L"ResultBackupBurningProgress", L"ResultBackupBurningTotalProgress", L"ResultBackupBurningCanceled",
            L"ResultBackupBurningFailed", L"ResultBackupBurningCompleted",
            L"ResultBackupUserDefinedFileSizeCompleted", L"ResultBackupDisconnectedCompleted",
            L"ResultBackupException",
        }},
        {2100, 2199, 2101, L"ResultMediaBurning", {
            L"ResultNoMediaDevice", L"ResultNoDisc", L"ResultNoFiles", L"ResultIsBlankDisc",
            L"ResultIsNotBlankDisc", L"ResultInvalidBurningDevice", L"ResultDirMaxDepthOver",
            L"ResultNotEnoughFreeSpace", L"ResultEraseStarted", L"ResultEraseProgress", L"ResultEraseFailed",
            L"ResultEraseCompleted", L"ResultUnknownOddError", L"ResultUserException", L"ResultBurningFailed",
            L"ResultOddEjecting", L"ResultOddEjectFailed", L"ResultOddLoading", L"ResultOddLoadFailed",
        }},
        {2200, 2299, 2201, L"ResultSmtp", {
            L"ResultSmtpUnexpectedLoginResponse", L"ResultSmtpUnexpectedEhloResponse",
            L"ResultSmtpUnexpectedHeloResponse", L"ResultSmtpUnexpectedQuitResponse",
            L"ResultSmtpUnexpectedMailFromResponse", L"ResultSmtpUnexpectedDataResponse",
            L"ResultSmtpUnexpectedEndOfMessageResponse", L"ResultSmtpFileSizeToSendTooLarge",
            L"ResultSmtpCannotSendZeroByteMessage", L"ResultSmtpUnexpectedRcptToResponse",
            L"ResultSmtpUnexpectedAuthLoginResponse", L"ResultSmtpUnexpectedAuthLoginUsernameRequest",
            L"ResultSmtpUnexpectedAuthLoginUsernameResponse", L"ResultSmtpUnexpectedAuthLoginPasswordRequest",
            L"ResultSmtpUnexpectedAuthLoginPasswordResponse", L"ResultSmtpUnexpectedAuthPlainResponse",
            L"ResultSmtpUnexpectedAuthCramMd5Response", L"ResultSmtpUnexpectedCramdMd5DigestResponse",
            L"ResultSmtpFailedNtlmAuthentication", L"ResultSmtpUnexpectedAuthNtlmResponse",
            L"ResultSmtpFailBase64Decode", L"ResultSmtpFailBase64Encode", L"ResultSmtpFailCreateSslSocket",
            L"ResultSmtpFailConnectSocks4Viassl", L"ResultSmtpFailConnectSocks5Viassl",
            L"ResultSmtpFailConnectHttpproxyViassl", L"ResultSmtpFailConnectViassl", L"ResultSmtpFailSendViassl",
            L"ResultSmtpFailReceiveViassl", L"ResultSmtpGracefulDisconnect", L"ResultSmtpFailQpEncode",
            L"ResultSmtpFailQEncode",
        }},
        {2300, 2399, 2301, L"ResultStorage", {
            L"ResultStorageNotFound", L"ResultStorageNoData",
        }},
        {2400, 2499, 2401, L"ResultIo", {
            L"ResultIoFailed",
        }},
        {2500, 2599, 2501, L"ResultSearch", {
            L"ResultSearchRequireStepTime", L"ResultSearchRequireStreaming",
        }},
        {10000, 20000, 10001, L"ResultProtocol", {
            L"ResultProtocolIncompatibleMsgVer", L"ResultProtocolUnknownMsgType",
            L"ResultProtocolUnknownMsgCode", L"ResultProtocolUnknownMsgContent",
            L"ResultProtocolDeniedPermission",
        }},
        {kNoCode, kNoCode, 100001, L"", {
            L"ResultDatabaseDuplicatedVolume", L"ResultDatabaseExcessMaxVolume", L"ResultDatabaseNotCreated",
            L"ResultDatabaseNotStarted", L"ResultDatabaseUnknownObject", L"ResultDatabaseSchemaNotLoaded",
            L"ResultDatabaseRequireNewBlock", L"ResultDatabaseEndOfBlockWrite", L"ResultDatabaseSkipWrite",
            L"ResultDatabaseRebeginWrite", L"ResultDatabaseAlreadyQueried", L"ResultDatabaseRequireNextStream",
            L"ResultDatabaseQueryEnd", L"ResultDatabaseRequirePrevVolume", L"ResultDatabaseRequireNextVolume",
            L"ResultDatabaseRequirePrevBlock", L"ResultDatabaseRequireNextBlock",
            L"ResultDatabaseReadNextBlockByOverwrite", L"ResultDatabaseReadStoppedByOverwrite",
            L"ResultDatabaseBrokenBlock", L"ResultDatabaseMissMatchedQueryFormat", L"ResultDatabaseNotQueried",
            L"ResultDatabaseQueryStopped", L"ResultDatabaseTimeSyncBegin", L"ResultDatabaseAlreadyTimeSync",
            L"ResultDatabaseTimeSyncStopped", L"ResultDatabaseTimeSyncEnd", L"ResultDatabaseSkippedByTimeSync",
            L"ResultDatabaseWriteStopped", L"ResultDatabaseValidationBegin", L"ResultDatabaseValidationProgress",
            L"ResultDatabaseValidationEnd", L"ResultDatabaseRecoveryBegin", L"ResultDatabaseRecoveryProgress",
            L"ResultDatabaseRecoveryEnd", L"ResultDatabaseRetentionStarted", L"ResultDatabaseRecBufferFull",
            L"ResultDatabaseRecoverySetProgress",
        }},
    };
    return groups;
}

// Every code with its name, from the reference above.
std::map<int, std::wstring> ReferenceTable() {
    // Codes 0 and 1 belong to no group and are entered by hand.
    std::map<int, std::wstring> table = {{0, L"ResultSucceeded"}, {1, L"ResultUnknownError"}};
    for (const Group& g : ReferenceGroups()) {
        // The database entry carries kNoCode and gets neither a base row nor an end row; without
        // this test it would add a bogus entry at INT_MIN.
        if (g.base != kNoCode) table[g.base] = g.name;
        // For ResultStream, first is 1701 and there are 23 members, so the last index, 22, lands
        // on 1723.
        for (size_t i = 0; i < g.members.size(); ++i) table[g.first + static_cast<int>(i)] = g.members[i];
        if (g.end != kNoCode) table[g.end] = std::wstring(g.name) + L"End";
    }
    return table;
}

TEST(ResultString, MatchesTheProductTable) {
    const std::map<int, std::wstring> table = ReferenceTable();
    // 2 single codes, 16 groups with a base and an end each (32), their 193 members and 38
    // database codes make 265. The map merges equal keys, so two entries claiming the same code
    // would also lower the total.
    EXPECT_EQ(table.size(), 265u);
    for (const auto& [code, name] : table) EXPECT_STREQ(Tarn::ResultString(code), name.c_str()) << code;
}

// The reverse of MatchesTheProductTable: a number the reference does not list must give the
// unknown text. Names of listed codes are not compared again here.
TEST(ResultString, NoOtherValueIsACode) {
    const std::map<int, std::wstring> table = ReferenceTable();
    size_t known = 0;
    // The range runs well past both ends of the codes, 0 and 100038.
    for (int code = -2000; code <= 200000; ++code) {
        const wchar_t* name = Tarn::ResultString(code);
        if (table.count(code) != 0) {
            ++known;
        } else {
            // ASSERT ends the test at the first surplus code; EXPECT could report a failure for
            // each of some 200,000 values.
            ASSERT_STREQ(name, kUnknown) << "code " << code;
        }
    }
    // Confirms that the scan met every code of the reference. A code added beyond 200000 would
    // fail here until the range is widened.
    EXPECT_EQ(known, table.size());
    // Samples outside the scanned range, with the extremes of int, where arithmetic on the code
    // could overflow.
    for (int code : {INT_MIN, INT_MIN + 1, -100001, 1 << 20, INT_MAX - 1, INT_MAX})
        EXPECT_STREQ(Tarn::ResultString(code), kUnknown) << code;
}

TEST(ResultTable, SortedAndComplete) {
    const auto& rows = Tarn::Detail::kResultNames;
    EXPECT_EQ(std::size(rows), 265u);
    // Strictly less, so a duplicate code fails as well as a wrong order. The loop starts at 1
    // because each row is compared with the one before it.
    for (size_t i = 1; i < std::size(rows); ++i)
        EXPECT_LT(rows[i - 1].Code, rows[i].Code) << "row " << i;
    for (const auto& row : rows) {
        ASSERT_NE(row.Name, nullptr);
        // Each row is looked up by its own code, which ties the table to what ResultString
        // returns.
        EXPECT_STREQ(Tarn::ResultString(row.Code), row.Name);
    }
}

// Reads the group structure off the table itself: a group is a row whose name + "End" is also a row.
TEST(ResultTable, GroupsRunWithoutGapsToTheirEndMarkers) {
    const auto& rows = Tarn::Detail::kResultNames;
    std::map<std::wstring, size_t> byName;
    // Maps a name to its row index, so that a base can find its end marker by name.
    for (size_t i = 0; i < std::size(rows); ++i) byName[rows[i].Name] = i;

    std::vector<bool> covered(std::size(rows), false);
    size_t groups = 0;
    for (size_t b = 0; b < std::size(rows); ++b) {
        const auto endIt = byName.find(std::wstring(rows[b].Name) + L"End");
        // Members, end markers and single codes leave here. A name that merely ends in End, such
        // as ResultFileSeekEnd, opens no group, because no row is called ResultFileSeek.
        if (endIt == byName.end()) continue;
        ++groups;
        const size_t e = endIt->second;
        const int base = rows[b].Code;
        // Guards the unsigned e - b below, which would wrap to a huge number if the end came
        // first.
        ASSERT_LT(b, e) << "end marker before its base: " << rows[b].Code;
        // A group spans a block of 100, so base 1200 ends at 1299; the groups at 100 and 10000 are
        // the two exceptions.
        EXPECT_EQ(rows[e].Code, base == 100 ? 999 : base == 10000 ? 20000 : base + 99) << rows[e].Code;
        ASSERT_GT(e - b, 1u) << "group without members: " << base;
        // Row distance must equal code distance: the third row after base 1500 has to be 1503. The
        // numbers between the last member and the end marker may stay unused.
        for (size_t m = b + 1; m < e; ++m)
            EXPECT_EQ(rows[m].Code, base + static_cast<int>(m - b)) << "gap in group " << base;
        // Base and end marker are included, leaving only ungrouped rows for the loop further down.
        for (size_t i = b; i <= e; ++i) covered[i] = true;
    }
    // One fewer than the 17 reference entries, as the database codes have no base or end marker.
    EXPECT_EQ(groups, 16u);
    // Outside the groups: 0, 1 and the database codes, which run from 100001 without gaps.
    int nextDatabase = 100001;
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (covered[i]) continue;
        const int code = rows[i].Code;
        if (code == 0 || code == 1) continue;
        EXPECT_EQ(code, nextDatabase) << rows[i].Name;
        // Continues from the code actually found, so a single gap is reported once and not again
        // for every later row.
        nextDatabase = code + 1;
    }
    // Catches codes missing at the tail, which the loop cannot notice: after 100038 the next
    // expected value is 100039.
    EXPECT_EQ(nextDatabase, 100039);
}

}  // namespace
