#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

#include "imaging/HeaderFacts.h"
#include "settings/JobSettings.h"

// The check before a run: for every picture of the list, in list order, the file the run would
// write and what stands in its way, found with the run's own naming (OutputPathFor, the
// counter advanced as the run advances it) without reading a pixel and without writing
// anything: no counter is advanced, no folder is created, no file is made.

// The answer that holds for an existing output file before any question is asked: the window
// starts every run asking; the command line answers by its --replace mode.
enum class StandingAnswer { Ask, ReplaceAll, SkipAll, Cancel };

// What the check is asked about: the run's list and the parts of its job that decide names and
// existing files.
struct TargetCheckJob {
  QStringList Paths;     // the picture list's paths, in list order
  QString SourceFolder;  // the folder whose sub-folders the outputs mirror; may be empty
  bool InPlace = false;  // the destination may be the source folder; own sources are replaced
  StandingAnswer Answer = StandingAnswer::Ask;
  // The index of each path in the whole list when Paths is a share of a longer list (or what
  // is left of it), as BatchJob::ListIndices: the running number is then the start number plus
  // that index. Empty: the counter advances with every picture named.
  QList<int> ListIndices;
  // Replaced files are not kept in the Trash, whatever "TrashReplaced" says (--no-trash).
  bool NoTrash = false;
};

// What is in the way of one picture's output, one status per picture. Every status but NewFile
// is a problem.
enum class TargetStatus {
  NewFile,        // nothing of that name: the run makes the file
  Exists,         // a file of that name exists (Action: what the run does about it)
  Collides,       // an earlier picture of the run has the same target (Other)
  SourcePicture,  // the target is the file of a picture of the list (Other)
  InvalidName,    // the file system would refuse the name: too long, a character it refuses
  FolderProblem,  // the destination is missing or cannot be written, or is the source folder
  Unreadable,     // the source is missing, empty or of a type without a reader: the run fails
                  // it before naming it, and it uses up no running number
  Done            // an earlier run wrote it, and its output is still as written: the run leaves
                  // it (a resumed run; CheckTargets itself never gives it)
};
constexpr int kTargetStatusCount = 8;

// What the run would do with the picture.
enum class TargetAction {
  Write,    // write the file
  Ask,      // ask the replace question
  Replace,  // replace the existing file unasked
  Skip,     // leave the picture unwritten
  Stop,     // end the run at this picture (Cancel, or a destination that cannot be written)
  Fail,     // fail the picture, the run going on
  Refuse    // refuse to start the run
};

struct TargetRow {
  int Index = 0;   // the picture's position in the list, from 0
  QString Source;  // the list entry's path
  QString Target;  // the output path the run would write; empty for an Unreadable picture
  TargetStatus Status = TargetStatus::NewFile;
  TargetAction Action = TargetAction::Write;
  int Other = -1;     // Collides: the earlier picture with this target; SourcePicture: the picture
                      // whose file the target is (Index itself for the picture's own source)
  QString Detail;     // the status in words, naming the other picture, the folder or the limit;
                      // for a source of several frames that the run writes, that only the first
                      // is written; for a JPEG source written as JPEG or JPEG XL, how its output
                      // will be made
  FrameCount Frames;  // the source's frames, as its header counts them
  // The output's width and height where they are known before any pixel is read
  // (PredictedOutputSize, processing/work/ResizeStep.h: from the box, or from the box and the
  // picture's header); invalid where they are not (a trim of borders, an unreadable header).
  QSize OutputSize;
  // How the output will be made ("kept its JPEG data", "turned losslessly", "recompressed
  // reversibly into JPEG XL", "re-encoded"), foreseen from the source's header (damage in its
  // scan is found only by the run), and why a JPEG source's data will not be kept; empty for a
  // picture the run fails before naming it.
  QString Encoding;
  QString EncodingReason;
  // The size limit of the output in KB ("MaxFileKB", an extra size's "ExtraNMaxKB"); 0 none.
  // Whether the file fits is known only when it is encoded: the detail says the limit.
  int LimitKB = 0;

  bool Problem() const { return Status != TargetStatus::NewFile && Status != TargetStatus::Done; }
};

struct TargetCheck {
  // One per path of the job, in list order; a picture with extra sizes has one after its main
  // output's for each of them, with the same Index.
  QList<TargetRow> Rows;
  std::array<int, kTargetStatusCount> Counts{};  // rows per status (by its enum value)
  int Problems = 0;                              // rows with a problem
  int Pictures = 0;                              // pictures checked (rows without the extras)
  int NextStartNo = 0;  // "StartNo" as the run would leave it (nothing is stored)
};

// Checks the targets of job with settings as a run started now would take them
// (NormalizedForRun). A picture is named when the run would name it: it is an existing,
// non-empty file whose extension has a reader; its file type comes from its first bytes
// (ContentFileType), as the reader would detect it, and for a format that can hold several
// frames their count from its header. An existing file that the run would replace and keep in
// the Trash ("TrashReplaced") but that the Trash would refuse (TrashRefusal) fails the picture,
// as it fails in the run. The date and time macros of the rename
// template are expanded for the moment of the check. A picture whose content turns out not to
// be readable fails in the run without using up its number, which the check cannot know
// without decoding it. Reads each source's first bytes (a format that can hold several frames:
// its header) and examines the destination; writes
// nothing and never throws for a file or folder that cannot be examined.
TargetCheck CheckTargets(const JobSettings& settings, const TargetCheckJob& job);

// The short name of a status as the command line and its report give it: "new", "exists",
// "collides", "source", "invalid-name", "folder", "unreadable", "done".
QString TargetStatusKey(TargetStatus status);
// The short name of an action: "write", "ask", "replace", "skip", "stop", "fail", "refuse".
QString TargetActionKey(TargetAction action);
// A status as a person reads it in a table: "New file", "Exists", "Collides", "Source
// picture", "Invalid name", "Folder", "Unreadable", "Done".
QString TargetStatusCaption(TargetStatus status);

// The counts in one line: "12 pictures: 9 new files, 2 exist, 1 collides with another
// picture's target." (statuses without rows left out). With extra sizes the counts are of more
// files than pictures, and the files are counted apart: "3 pictures, 6 files: 6 new files.".
QString TargetCountsText(const TargetCheck& check);

// One picture as one tab-separated line (without its line end): source, target, status key,
// detail. A backslash, tab, line feed or carriage return inside a field is written as "\\",
// "\t", "\n" or "\r", so that each picture stays one line of four fields.
QString TargetCheckLine(const TargetRow& row);

// One picture as one compact JSON object (without its line end): "source", "output", "status"
// (the key), "action" (the key), "detail", "problem" (a Boolean), and "other" (the number, from
// 1, of the other picture) for Collides and SourcePicture; "index", the picture's index in the
// whole list, when listIndex is not negative; "frames" (the source's frame count, or the
// count so far where the detail says "or more") for a source of several frames; "width"
// and "height" of the output where they are known; and "encoding" with "encoding_reason" where
// the row has them.
QByteArray TargetCheckJson(const TargetRow& row, int listIndex = -1);

// The whole check as CSV (UTF-8, CR LF line ends, fields quoted where they need it): the
// header "Picture,Source,Target,Status,Detail,Size", then one line per row in the given order,
// the picture numbered from 1, the size as "W x H" where it is known (else empty).
QByteArray TargetCheckCsv(const QList<TargetRow>& rows);

// The output size of a row as a table shows it, "W x H"; empty where it is not known.
QString TargetSizeText(const TargetRow& row);
