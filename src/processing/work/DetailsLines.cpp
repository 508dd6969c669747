/*
 * Builds the text of lines for the details box. Each line ends with " ...". ReadingLine uses the
 * full path; the other builders use only the file name, through FileNameOf.
 */
#include "processing/work/DetailsLines.h"

#include "util/PathText.h"

const QString kDetailsSeparator = QString(49, QLatin1Char('-'));

const QString kErrorWritingLine = QStringLiteral("Error writing file ...");

QString ReadingLine(const QString& path) {
  return QStringLiteral("Reading ") + path + QStringLiteral(" ...");
}

QString ErrorReadingLine(const QString& path) {
  return QStringLiteral("Error reading ") + FileNameOf(path) + QStringLiteral(" ...");
}

QString DamagedFileLine(const QString& path, const QString& damage) {
  return QStringLiteral("Damaged file ") + FileNameOf(path) + QStringLiteral(": ") + damage +
         QStringLiteral(" ...");
}

QString FramesLeftOutText(FrameCount frames) {
  // A picture that is not several frames gives an empty text. For 3 frames with AtLeast set, the
  // result is "only the first of 3 or more frames is written".
  if (!frames.Several()) return {};
  return QStringLiteral("only the first of %1%2 frames is written")
      .arg(frames.Count)
      .arg(frames.AtLeast ? QStringLiteral(" or more") : QString());
}

QString FramesLeftOutLine(const QString& path, FrameCount frames) {
  return FileNameOf(path) + QStringLiteral(": ") + FramesLeftOutText(frames) +
         QStringLiteral(" ...");
}

QString MetadataLeftOutLine(const QString& path, const QString& leftOut) {
  return QStringLiteral("Metadata left out of ") + FileNameOf(path) + QStringLiteral(": ") +
         leftOut + QStringLiteral(" ...");
}

QString EncodingLine(const QString& path, const QString& encoding, const QString& reason) {
  QString line = FileNameOf(path) + QStringLiteral(": ") + encoding;
  // The reason is added in parentheses only when it is non-empty, as in "a.jpg: re-encoded
  // (reason) ...".
  if (!reason.isEmpty()) line += QStringLiteral(" (") + reason + QLatin1Char(')');
  return line + QStringLiteral(" ...");
}

QString ErrorProcessingLine(const QString& path) {
  return QStringLiteral("Error processing ") + FileNameOf(path) + QStringLiteral(" ...");
}

QString SizeLimitLine(const QString& path, const SizeLimitOutcome& outcome) {
  QString line = FileNameOf(path) + QStringLiteral(": ");
  if (outcome.Fits)
    line += QStringLiteral("made to fit %1 KB: ").arg(outcome.LimitBytes / 1024) + outcome.Words();
  else
    line += outcome.FailureText();
  if (!outcome.Remark.isEmpty()) line += QStringLiteral("; ") + outcome.Remark;
  return line + QStringLiteral(" ...");
}
