/// @file
/// Product-wide result codes and their names. 0 is success. The values are shared with the product's
/// other modules: a code is never renumbered and a name is never respelled.
///
/// Apart from 0, 1 and the database codes, the codes come in groups: a base code named after the group,
/// its members from base + 1 upwards without gaps, and an end marker (the group's name + "End") that
/// closes the group's range at base + 99 (999 for the general group, 20000 for the protocol group).
#pragma once

#include <tarn/Config.h>

namespace Tarn {

/// Success: the operation did what was asked.
inline constexpr int ResultSucceeded = 0;
/// A failure of unknown cause.
inline constexpr int ResultUnknownError = 1;

/** @name General (100 to 999)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the general group (100 to 999); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultGeneral = 100;
// Despite its name this is not zero, so a comparison with ResultSucceeded fails for it.
inline constexpr int ResultNone = 101;
inline constexpr int ResultOutOfMemory = 102;
// Distinct from 102: a caller that wants to handle both memory codes has to test for both.
inline constexpr int ResultNotEnoughMemory = 103;
inline constexpr int ResultInvalidParameter = 104;
inline constexpr int ResultFailed = 105;
inline constexpr int ResultCreated = 106;
inline constexpr int ResultOpened = 107;
inline constexpr int ResultStarted = 108;
inline constexpr int ResultStopped = 109;
inline constexpr int ResultInitialized = 110;
// Codes 111 to 114 lie five above their finished forms 106 to 109. ResultInitialized (110) has no
// such partner; 115 begins another series.
inline constexpr int ResultCreating = 111;
inline constexpr int ResultOpening = 112;
inline constexpr int ResultStarting = 113;
inline constexpr int ResultStopping = 114;
inline constexpr int ResultAlreadyExisted = 115;
inline constexpr int ResultAlreadyCreated = 116;
inline constexpr int ResultAlreadyOpened = 117;
inline constexpr int ResultAlreadyStarted = 118;
inline constexpr int ResultAlreadyInitialized = 119;
inline constexpr int ResultAlreadyDid = 120;
// Codes 121 to 125 lie six above their "Already" counterparts 115 to 119. The pattern ends there,
// since 126 is no counterpart of 120, so compare with the names and do not calculate codes.
inline constexpr int ResultNotExisted = 121;
inline constexpr int ResultNotCreated = 122;
inline constexpr int ResultNotOpened = 123;
inline constexpr int ResultNotStarted = 124;
inline constexpr int ResultNotInitialized = 125;
inline constexpr int ResultNotImplemented = 126;
inline constexpr int ResultNotSupported = 127;
// Groups have codes of their own for similar cases, such as ResultHostNotFound (1008) and
// ResultStorageNotFound (2301); a test for 128 catches neither.
inline constexpr int ResultNotFound = 128;
// The order here is open, create, start, while 106 to 108 run create, open, start.
inline constexpr int ResultOpenFailed = 129;
inline constexpr int ResultCreateFailed = 130;
inline constexpr int ResultStartFailed = 131;
inline constexpr int ResultUnknownFormat = 132;
inline constexpr int ResultInvalidHandle = 133;
// The spelling is part of the contract, as ResultString hands it out as text.
inline constexpr int ResultLostedHandle = 134;
inline constexpr int ResultPending = 135;
inline constexpr int ResultBusy = 136;
// Not the only cancel code: ResultBackupCanceled is 2006 and ResultBackupBurningCanceled is 2014.
inline constexpr int ResultCanceled = 137;
inline constexpr int ResultNeedObserver = 138;
inline constexpr int ResultSomeSucceeded = 139;
inline constexpr int ResultPause = 140;
inline constexpr int ResultSuspend = 141;
inline constexpr int ResultResume = 142;
// The members end at 142, so the next one would be 143. A new code also needs its row at the
// sorted place in the result table, or ResultString reports it as unknown.
inline constexpr int ResultGeneralEnd = 999;
///@}

/** @name Connection (1000 to 1099)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the connection group (1000 to 1099); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultConnection = 1000;
inline constexpr int ResultConnected = 1001;
inline constexpr int ResultConnectionFailed = 1002;
inline constexpr int ResultNotConnected = 1003;
inline constexpr int ResultAlreadyConnected = 1004;
inline constexpr int ResultConnecting = 1005;
inline constexpr int ResultNotListened = 1006;
inline constexpr int ResultAlreadyListened = 1007;
inline constexpr int ResultHostNotFound = 1008;
// Easily confused with ResultServerConnectionTimeOut (1906), which belongs to the time
// synchronisation group and writes "TimeOut" with a capital O.
inline constexpr int ResultConnectionTimeout = 1009;
inline constexpr int ResultDisconnected = 1010;
inline constexpr int ResultDisconnecting = 1011;
// Codes 1012 and 1013 have a parallel pair for streams, ResultRetryStreaming (1710) and
// ResultRetryStreamingStopped (1711).
inline constexpr int ResultRetryConnection = 1012;
inline constexpr int ResultRetryConnectionStopped = 1013;
inline constexpr int ResultDeviceMissmatchedModel = 1014;
// The range is 1000 to 1099, of which 1015 to 1098 are free for new members.
inline constexpr int ResultConnectionEnd = 1099;
///@}

/** @name Management authentication (1100 to 1199)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the management authentication group (1100 to 1199); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultMgntAuth = 1100;
inline constexpr int ResultMgntAuthenticated = 1101;
inline constexpr int ResultMgntAlreadyAuthenticated = 1102;
inline constexpr int ResultMgntNotAuthenticated = 1103;
inline constexpr int ResultMgntAuthenticating = 1104;
// The next group begins right after this marker, at 1200, so a range test must not reach past it.
inline constexpr int ResultMgntAuthEnd = 1199;
///@}

/** @name Login (1200 to 1299)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the login group (1200 to 1299); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultLogin = 1200;
inline constexpr int ResultLoginAuthenticated = 1201;
inline constexpr int ResultLoginAlreadyAuthenticated = 1202;
inline constexpr int ResultLoginNotAuthenticated = 1203;
inline constexpr int ResultLoginUnknownUser = 1204;
inline constexpr int ResultLoginInvalidPassword = 1205;
inline constexpr int ResultLogoutSucceeded = 1206;
// The first three login codes mirror 1101 to 1103, but this one does not: its management
// counterpart is 1104, not 1107.
inline constexpr int ResultLoginAuthenticating = 1207;
inline constexpr int ResultLoginRemoteRestricted = 1208;
inline constexpr int ResultLoginRemoteMaximumExceed = 1209;
inline constexpr int ResultLoginRemoteNotAdminGroup = 1210;
// No group owns 1300 to 1399; the next one begins at 1400.
inline constexpr int ResultLoginEnd = 1299;
///@}

/** @name Renderer (1400 to 1499)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the renderer group (1400 to 1499); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultRenderer = 1400;
inline constexpr int ResultNoRender = 1401;
inline constexpr int ResultNotRendered = 1402;
inline constexpr int ResultRendererEnd = 1499;
///@}

/** @name File (1500 to 1599)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the file group (1500 to 1599); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultFile = 1500;
inline constexpr int ResultFileInvalidPath = 1501;
inline constexpr int ResultFileOpenFailed = 1502;
inline constexpr int ResultFileReadFailed = 1503;
inline constexpr int ResultFileWriteFailed = 1504;
inline constexpr int ResultFileSeekFailed = 1505;
// An ordinary member in spite of its ending; the range is closed by ResultFileEnd (1599).
inline constexpr int ResultFileSeekEnd = 1506;
inline constexpr int ResultFileBroken = 1507;
inline constexpr int ResultFileMaxSize = 1508;
// Separate from the general ResultAlreadyOpened (117), just as ResultFileOpenFailed (1502) is
// separate from ResultOpenFailed (129).
inline constexpr int ResultFileAlreadyOpened = 1509;
inline constexpr int ResultFileNotExist = 1510;
// The numbers 1600 to 1699 belong to no group.
inline constexpr int ResultFileEnd = 1599;
///@}

/** @name Stream (1700 to 1799)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the stream group (1700 to 1799); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultStream = 1700;
inline constexpr int ResultLastFrame = 1701;
inline constexpr int ResultSkipStream = 1702;
inline constexpr int ResultInvalidStream = 1703;
inline constexpr int ResultDecodeFailed = 1704;
inline constexpr int ResultDecodePass = 1705;
inline constexpr int ResultAlreadyPlaying = 1706;
inline constexpr int ResultPreStartedStream = 1707;
inline constexpr int ResultNotStreaming = 1708;
inline constexpr int ResultDamagedStream = 1709;
inline constexpr int ResultRetryStreaming = 1710;
inline constexpr int ResultRetryStreamingStopped = 1711;
inline constexpr int ResultStreamingBufferEmpty = 1712;
inline constexpr int ResultStreamBufferFull = 1713;
inline constexpr int ResultStreamBlocked = 1714;
inline constexpr int ResultStreamDuplicated = 1715;
inline constexpr int ResultStreamNoHasIntraFrame = 1716;
// One letter pair away from the marker ResultStreamEnd (1799). A range test that used this code as
// its upper bound would lose 1718 to 1723.
inline constexpr int ResultStreamEnded = 1717;
// The four "Sync" codes 1718 to 1721 count as stream codes; the time synchronisation group starts
// at 1900.
inline constexpr int ResultSyncObjectFull = 1718;
inline constexpr int ResultSyncRequireNewObject = 1719;
inline constexpr int ResultSyncPreviousObject = 1720;
inline constexpr int ResultSyncStreamSeparated = 1721;
inline constexpr int ResultStreamingMaximumExceed = 1722;
inline constexpr int ResultStreamStoppedByOverwrited = 1723;
inline constexpr int ResultStreamEnd = 1799;
///@}

/** @name Codec (1800 to 1899)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the codec group (1800 to 1899); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultCodec = 1800;
inline constexpr int ResultCodecNotSupportedColorSpace = 1801;
// With a single member so far, the group continues at 1802.
inline constexpr int ResultCodecEnd = 1899;
///@}

/** @name Time synchronisation (1900 to 1999)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the time synchronisation group (1900 to 1999); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultTimeSync = 1900;
inline constexpr int ResultTimeSyncBefore = 1901;
inline constexpr int ResultTimeSyncCompleted = 1902;
// From here to 1907 the names do not carry the group's prefix, so only the number tells which
// group a code is in.
inline constexpr int ResultUnknownTimeZone = 1903;
inline constexpr int ResultNetworkOpenFail = 1904;
inline constexpr int ResultInvalidServerUrl = 1905;
inline constexpr int ResultServerConnectionTimeOut = 1906;
inline constexpr int ResultSynchronizedFail = 1907;
// Not to be mixed up with ResultDatabaseTimeSyncEnd (100027), which is an ordinary database code.
inline constexpr int ResultTimeSyncEnd = 1999;
///@}

/** @name Backup (2000 to 2099)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the backup group (2000 to 2099); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultBackup = 2000;
inline constexpr int ResultBackupMovieFileOverSize2GB = 2001;
inline constexpr int ResultBackupMovieFileOverMaxSize = 2002;
inline constexpr int ResultBackupMovieFileNotEnoughSpace = 2003;
inline constexpr int ResultBackupStarted = 2004;
inline constexpr int ResultBackupProgress = 2005;
inline constexpr int ResultBackupCanceled = 2006;
inline constexpr int ResultBackupNoData = 2007;
inline constexpr int ResultBackupCompleted = 2008;
inline constexpr int ResultBackupFileSizeIsOver = 2009;
// The "BackupBurning" codes 2010 to 2016 fall in the backup range; a test for the range 2100 to
// 2199 misses them.
inline constexpr int ResultBackupBurningStarted = 2010;
inline constexpr int ResultBackupBurningContinue = 2011;
inline constexpr int ResultBackupBurningProgress = 2012;
inline constexpr int ResultBackupBurningTotalProgress = 2013;
inline constexpr int ResultBackupBurningCanceled = 2014;
inline constexpr int ResultBackupBurningFailed = 2015;
inline constexpr int ResultBackupBurningCompleted = 2016;
inline constexpr int ResultBackupUserDefinedFileSizeCompleted = 2017;
inline constexpr int ResultBackupDisconnectedCompleted = 2018;
inline constexpr int ResultBackupException = 2019;
inline constexpr int ResultBackupEnd = 2099;
///@}

/** @name Media burning (2100 to 2199)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the media burning group (2100 to 2199); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultMediaBurning = 2100;
inline constexpr int ResultNoMediaDevice = 2101;
inline constexpr int ResultNoDisc = 2102;
inline constexpr int ResultNoFiles = 2103;
inline constexpr int ResultIsBlankDisc = 2104;
inline constexpr int ResultIsNotBlankDisc = 2105;
inline constexpr int ResultInvalidBurningDevice = 2106;
inline constexpr int ResultDirMaxDepthOver = 2107;
inline constexpr int ResultNotEnoughFreeSpace = 2108;
inline constexpr int ResultEraseStarted = 2109;
inline constexpr int ResultEraseProgress = 2110;
inline constexpr int ResultEraseFailed = 2111;
inline constexpr int ResultEraseCompleted = 2112;
inline constexpr int ResultUnknownOddError = 2113;
inline constexpr int ResultUserException = 2114;
// The backup group has its own ResultBackupBurningFailed, exactly one hundred lower at 2015.
inline constexpr int ResultBurningFailed = 2115;
inline constexpr int ResultOddEjecting = 2116;
inline constexpr int ResultOddEjectFailed = 2117;
inline constexpr int ResultOddLoading = 2118;
inline constexpr int ResultOddLoadFailed = 2119;
inline constexpr int ResultMediaBurningEnd = 2199;
///@}

/** @name SMTP (2200 to 2299)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the SMTP group (2200 to 2299); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultSmtp = 2200;
// The offsets are list positions and not SMTP reply codes: 2220 has nothing to do with the server
// reply 220.
inline constexpr int ResultSmtpUnexpectedLoginResponse = 2201;
inline constexpr int ResultSmtpUnexpectedEhloResponse = 2202;
inline constexpr int ResultSmtpUnexpectedHeloResponse = 2203;
inline constexpr int ResultSmtpUnexpectedQuitResponse = 2204;
inline constexpr int ResultSmtpUnexpectedMailFromResponse = 2205;
inline constexpr int ResultSmtpUnexpectedDataResponse = 2206;
inline constexpr int ResultSmtpUnexpectedEndOfMessageResponse = 2207;
inline constexpr int ResultSmtpFileSizeToSendTooLarge = 2208;
inline constexpr int ResultSmtpCannotSendZeroByteMessage = 2209;
inline constexpr int ResultSmtpUnexpectedRcptToResponse = 2210;
inline constexpr int ResultSmtpUnexpectedAuthLoginResponse = 2211;
inline constexpr int ResultSmtpUnexpectedAuthLoginUsernameRequest = 2212;
inline constexpr int ResultSmtpUnexpectedAuthLoginUsernameResponse = 2213;
inline constexpr int ResultSmtpUnexpectedAuthLoginPasswordRequest = 2214;
inline constexpr int ResultSmtpUnexpectedAuthLoginPasswordResponse = 2215;
inline constexpr int ResultSmtpUnexpectedAuthPlainResponse = 2216;
inline constexpr int ResultSmtpUnexpectedAuthCramMd5Response = 2217;
// Written "CramdMd5", unlike "CramMd5" in 2217, so a text search for one spelling does not find
// the other.
inline constexpr int ResultSmtpUnexpectedCramdMd5DigestResponse = 2218;
inline constexpr int ResultSmtpFailedNtlmAuthentication = 2219;
inline constexpr int ResultSmtpUnexpectedAuthNtlmResponse = 2220;
inline constexpr int ResultSmtpFailBase64Decode = 2221;
inline constexpr int ResultSmtpFailBase64Encode = 2222;
inline constexpr int ResultSmtpFailCreateSslSocket = 2223;
inline constexpr int ResultSmtpFailConnectSocks4Viassl = 2224;
inline constexpr int ResultSmtpFailConnectSocks5Viassl = 2225;
inline constexpr int ResultSmtpFailConnectHttpproxyViassl = 2226;
inline constexpr int ResultSmtpFailConnectViassl = 2227;
inline constexpr int ResultSmtpFailSendViassl = 2228;
inline constexpr int ResultSmtpFailReceiveViassl = 2229;
inline constexpr int ResultSmtpGracefulDisconnect = 2230;
inline constexpr int ResultSmtpFailQpEncode = 2231;
inline constexpr int ResultSmtpFailQEncode = 2232;
inline constexpr int ResultSmtpEnd = 2299;
///@}

/** @name Storage (2300 to 2399)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the storage group (2300 to 2399); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultStorage = 2300;
inline constexpr int ResultStorageNotFound = 2301;
// The backup group has a similar code, ResultBackupNoData (2007).
inline constexpr int ResultStorageNoData = 2302;
inline constexpr int ResultStorageEnd = 2399;
///@}

/** @name Input/output (2400 to 2499)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the input/output group (2400 to 2499); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultIo = 2400;
inline constexpr int ResultIoFailed = 2401;
inline constexpr int ResultIoEnd = 2499;
///@}

/** @name Search (2500 to 2599)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the search group (2500 to 2599); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultSearch = 2500;
inline constexpr int ResultSearchRequireStepTime = 2501;
inline constexpr int ResultSearchRequireStreaming = 2502;
// Nothing is assigned between this marker and the protocol base at 10000.
inline constexpr int ResultSearchEnd = 2599;
///@}

/** @name Protocol (10000 to 20000)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the protocol group (10000 to 20000); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultProtocol = 10000;
inline constexpr int ResultProtocolIncompatibleMsgVer = 10001;
inline constexpr int ResultProtocolUnknownMsgType = 10002;
inline constexpr int ResultProtocolUnknownMsgCode = 10003;
inline constexpr int ResultProtocolUnknownMsgContent = 10004;
inline constexpr int ResultProtocolDeniedPermission = 10005;
// Far wider than the other groups, and the marker is a round number. Dividing a code by 100 or
// 1000 therefore does not yield its group; compare with the base and the end marker.
inline constexpr int ResultProtocolEnd = 20000;
///@}

/** @name Database (100001 to 100038; no base code and no end marker)
 *  Result codes of this group; each code's name says what it reports.
 */
///@{
/// A result code of the database group (100001 to 100038); its name, which ResultString
/// gives, says what it reports.
inline constexpr int ResultDatabaseDuplicatedVolume = 100001;
// Database codes need more than 16 bits: 100002 cut to an unsigned 16-bit field becomes 34466.
inline constexpr int ResultDatabaseExcessMaxVolume = 100002;
// Codes 100003 and 100004 stand beside the general ResultNotCreated (122) and ResultNotStarted
// (124) and do not compare equal to them.
inline constexpr int ResultDatabaseNotCreated = 100003;
inline constexpr int ResultDatabaseNotStarted = 100004;
inline constexpr int ResultDatabaseUnknownObject = 100005;
inline constexpr int ResultDatabaseSchemaNotLoaded = 100006;
inline constexpr int ResultDatabaseRequireNewBlock = 100007;
inline constexpr int ResultDatabaseEndOfBlockWrite = 100008;
inline constexpr int ResultDatabaseSkipWrite = 100009;
inline constexpr int ResultDatabaseRebeginWrite = 100010;
inline constexpr int ResultDatabaseAlreadyQueried = 100011;
inline constexpr int ResultDatabaseRequireNextStream = 100012;
// "End" does not mark a range here: 100013, 100027, 100032 and 100035 are plain members, with
// further codes following each of them.
inline constexpr int ResultDatabaseQueryEnd = 100013;
inline constexpr int ResultDatabaseRequirePrevVolume = 100014;
inline constexpr int ResultDatabaseRequireNextVolume = 100015;
inline constexpr int ResultDatabaseRequirePrevBlock = 100016;
inline constexpr int ResultDatabaseRequireNextBlock = 100017;
inline constexpr int ResultDatabaseReadNextBlockByOverwrite = 100018;
inline constexpr int ResultDatabaseReadStoppedByOverwrite = 100019;
inline constexpr int ResultDatabaseBrokenBlock = 100020;
inline constexpr int ResultDatabaseMissMatchedQueryFormat = 100021;
inline constexpr int ResultDatabaseNotQueried = 100022;
inline constexpr int ResultDatabaseQueryStopped = 100023;
inline constexpr int ResultDatabaseTimeSyncBegin = 100024;
inline constexpr int ResultDatabaseAlreadyTimeSync = 100025;
inline constexpr int ResultDatabaseTimeSyncStopped = 100026;
inline constexpr int ResultDatabaseTimeSyncEnd = 100027;
inline constexpr int ResultDatabaseSkippedByTimeSync = 100028;
inline constexpr int ResultDatabaseWriteStopped = 100029;
inline constexpr int ResultDatabaseValidationBegin = 100030;
inline constexpr int ResultDatabaseValidationProgress = 100031;
inline constexpr int ResultDatabaseValidationEnd = 100032;
inline constexpr int ResultDatabaseRecoveryBegin = 100033;
inline constexpr int ResultDatabaseRecoveryProgress = 100034;
inline constexpr int ResultDatabaseRecoveryEnd = 100035;
inline constexpr int ResultDatabaseRetentionStarted = 100036;
inline constexpr int ResultDatabaseRecBufferFull = 100037;
// The highest of all the codes. A new database code would be 100039, and the range given at the
// head of this block would have to grow with it.
inline constexpr int ResultDatabaseRecoverySetProgress = 100038;
///@}

/// The code's name, letter for letter ("ResultFailed" for 105), or "Unknown Result!!!" for a value that
/// is not a code. Never null; the text is static (the same pointer for the same code) and is never freed.
/// Reads constant data only: safe from any number of threads.
TARN_API const wchar_t* ResultString(int code);

}  // namespace Tarn
