#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include "processing/work/OutputNaming.h"
#include "settings/JobSettings.h"

// The extra sizes of a job: up to four outputs that a run writes for every picture besides its
// main output, each brought to its own box (fitted inside, filled and cropped, or fitted and
// padded: "ExtraNFit"), in its own format, with a name suffix and in a sub-folder of the
// destination. Everything else (watermark, rename template, metadata, DPI, letter case, file
// times, and the focus, pad colour, trim and sharpening of the resize) is the main output's. A run
// decodes each picture once, at the reduction that the largest of its outputs allows, and makes
// every output from that.

inline constexpr int kExtraOutputCount = 4;

// The seven settings of an extra size, in the field table's order from "ExtraNChecked".
enum class ExtraKey : int { Checked, Width, Height, Format, Option, Suffix, Folder };
inline constexpr int kExtraKeyCount = 7;

// The field of extra size number (1 to 4).
JobField ExtraField(int number, ExtraKey key);
// "ExtraNFit" of extra size number (1 to 4), which follows the other keys in the table.
JobField ExtraFitField(int number);
// "ExtraNMaxKB" of extra size number (1 to 4), which follows "ColorOutput" in the table.
JobField ExtraMaxKBField(int number);

// One extra size as the settings hold it.
struct ExtraOutput {
  int Number = 0;  // 1 to 4
  int Width = 0;   // the box the picture is fitted into, keeping its proportions (pixels)
  int Height = 0;
  int FormatIndex = 0;  // an "OutputFormat" index
  int Option = 0;       // the format's main option, as the format's own key takes it
  QString Suffix;       // put after the output name, before its extension
  QString Folder;       // the sub-folder of the destination, as typed
  int Fit = 0;          // an ExtraFit item: how the picture meets the box
  int MaxKB = 0;        // the size limit of each of its files in KB (0: none)
};

// The extra sizes that are switched on, in their order.
QList<ExtraOutput> ExtraOutputsOf(const JobSettings& settings);

// The option as a person reads it: the item of the format's own list ("80", "9",
// "TIFF_LZW", "256 Colors"); empty when the option is not in that list (it is then ignored).
QString FormatOptionText(int formatIndex, int option);

// The settings of a run that writes this extra size alone as its main output: the resize
// switched on as Fill into Width x Height by the type of its Fit (inside keeping the
// proportions, also for a Fit with nothing selected; fill and crop; fit and pad), the extra's
// format with its option in the format's own key (an option outside that key's list is ignored and
// the key keeps its value), its size limit as "MaxFileKB", and no extra sizes of its own. Every
// other key is the job's. The run works each extra output with these settings.
JobSettings ExtraOutputSettings(const JobSettings& settings, const ExtraOutput& extra);

// The relative folder an extra output goes into below the destination, ending with the
// separator, or "" for the destination itself: the typed folder's parts, each made a plain
// file name (SafeFileName); empty parts, "." and ".." are dropped, so the folder cannot lead
// out of the destination.
QString ExtraSubfolder(const QString& typed);

// The target of an extra output of a run whose main output goes to main: the same
// destination, the extra's sub-folder, format and suffix.
OutputTarget ExtraOutputTarget(const OutputTarget& main, const ExtraOutput& extra);

// Why a run with these settings cannot start because two outputs of one picture would have the
// same path (the same suffix, sub-folder and format): a message naming them, for the first
// such pair; empty when every output has a path of its own.
QString OutputCollisionMessage(const JobSettings& settings);

// Whether an output with the box of settings (a Fill resize) would enlarge a picture of
// pictureSize: an extra output is then written at the picture's own size. Never for the two
// box types, which never enlarge.
bool ResizeWouldEnlarge(const JobSettings& settings, QSize pictureSize);
