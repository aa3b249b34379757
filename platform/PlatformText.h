// The platform's reasons in the program's words. The program's string table
// (resources/) lies above the platform, so the platform names each text it
// composes by its number in that table (TextId) and the table fills it in:
// the table hands its formatter to the platform before main runs
// (resources/StringTable.cpp). A program built without the table gets each
// text as its number and its values, never as English.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The numbers of the platform's texts in the string table (40600-40749).
// Each text fills "%1".."%9" with the values in the order given.
enum class TextId : unsigned {
    // The program's own result codes (platform/HResult.h), in its order.
    ResultOutOfMemory = 40600,
    ResultInvalidArg = 40601,
    ResultNotOpen = 40602,
    ResultAccessDenied = 40603,
    ResultSettingsType = 40604,
    ResultImageNotOpen = 40605,
    ResultAlreadyOpen = 40606,
    ResultNoData = 40607,
    ResultWriteNotSupported = 40608,
    ResultUnknownFormat = 40609,
    ResultNoMetadata = 40610,
    ResultWriteFailed = 40611,
    ResultReadFailed = 40612,
    ResultDecodeFailed = 40613,
    ResultCancelled = 40614,
    ResultBadFormat = 40615,
    ResultFileOpenFailed = 40616,
    ResultFileLocked = 40617,
    ResultNotRegularFile = 40618,
    ResultFileInUse = 40619,
    ResultTrashUnavailable = 40620,
    ResultFileChanged = 40621,
    ResultVerifyFailed = 40622,
    ResultOther = 40623, // a code with no text: its number
    // A file's replacement (platform/SafeReplace.h) and the file checks
    // around it: %1 is the file.
    FileCannotExamine = 40630, // %2 the system's reason
    FileNoReadState = 40631,
    FileCannotFind = 40632, // %2 the system's reason
    FileNotRegular = 40633,
    FileCannotWrite = 40634,       // %2 the system's reason
    FileCannotWriteFolder = 40635, // %2 the folder, %3 the system's reason
    FileImmutable = 40636,
    FolderImmutable = 40637,
    FileCannotCreateTemp = 40638, // %2 the folder, %3 the reason
    FileCannotWriteNew = 40639,   // %2 the reason
    FileCannotExamineNew = 40640,
    FileCannotOwnNew = 40641,
    FileCannotModeNew = 40642,
    FileCannotFlushNew = 40643,
    FileCannotCloseNew = 40644,
    FileNewNotReadBack = 40645,
    FileCannotReadAgain = 40646,
    FileCannotTrash = 40647,   // %2 the reason
    FileCannotRename = 40648,  // %2 the reason
    FolderCannotFlush = 40649, // %1 the file, %2 its folder, %3 the reason
    FileNotReplacedStopped = 40650,
    FileContentDiffers = 40651, // no file named
    FileChangedByOther = 40652,
    ReplaceCommittedBefore = 40653, // no file named
    TempCannotRemove = 40654,       // %1 the temporary file, %2 the reason
    TempLeftByJob = 40655,          // no file named
    FileCannotLock = 40656,         // %2 the reason
    FileCannotRemove = 40657,       // %2 the reason
    // A file's write lock (platform/FileLock.h): the file is named before.
    LockCannotOpen = 40660, // %1 the reason
    LockCannotExamine = 40661,
    LockOwnWriter = 40662,
    LockCannotLock = 40663,
    LockOtherWriter = 40664, // %1 the seconds waited
    // A whole file read (platform/AtomicFile.h): %1 the file, %2 the reason.
    ReadCannotOpen = 40665,
    ReadCannotExamine = 40666,
    ReadCannotRead = 40667,
    ReadNotRegular = 40668, // %1 what the file is instead
    KindCharDevice = 40669,
    KindBlockDevice = 40670,
    KindFolder = 40671,
    KindFifo = 40672,
    KindSocket = 40673,
    KindOther = 40674,
    ReadTooLarge = 40675, // %1 the most bytes read
    // The Trash (platform/Trash.h).
    TrashCannotCreateFolder = 40680,  // %1 the folder, %2 the reason
    TrashNotAFolder = 40681,          // %1 the folder
    TrashFolderImmutable = 40682,     // %1 the folder
    TrashCannotCreate = 40683,        // %1 the folder, %2 the reason
    TrashCannotExamine = 40684,       // %1 the path, %2 the reason
    TrashOtherUser = 40685,           // %1 the folder
    TrashNoMountPoint = 40686,        // %1 the file
    TrashNoneTakes = 40687,           // %1 the mount point, %2 why
    TrashNotAbsolute = 40688,         // %1 the path
    TrashCannotResolveFolder = 40689, // %1 the path, %2 the reason
    TrashCannotCreateEntry = 40690,   // %1 the entry, %2 the reason
    TrashCannotWriteEntry = 40691,    // %1 the entry, %2 the reason
    TrashNoEntryReady = 40692,
    TrashCannotPut = 40693,         // %1 the file, %2 the Trash folder, %3 the reason
    TrashNoFreeName = 40694,        // %1 the Trash folder
    TrashCannotFlush = 40695,       // %1 the Trash folder, %2 the reason
    TrashEntryGone = 40696,         // %1 the entry
    TrashCannotRemoveEntry = 40697, // %1 the entry, %2 the reason
    TrashCannotRestore = 40698,     // %1 the file, %2 where it is kept, %3 the reason
    TrashLeftoverRemoved = 40699,   // %1 what it is; "; it is removed"
    TrashUnfinishedEntry = 40700,
    TrashEntryWithoutFile = 40701,  // %1 the entry, %2 the file
    TrashCopyNeverReplaced = 40702, // %1 the entry, %2 the file
};

// The text with its places filled, as the string table gives it.
std::string PlatformText(TextId id, std::initializer_list<std::string_view> values);

// Where the texts come from: the string table's formatter (FormatResString).
// Set once before main runs, before any other thread.
using TextFormatter = std::string (*)(unsigned id, std::initializer_list<std::string_view> values);
void SetTextFormatter(TextFormatter formatter);
