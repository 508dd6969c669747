/*
 * Checks the texts of a job's settings for signs that a shell expanded a "{$...}" macro before the
 * program saw it. EatenMacro scans one text for a suspect fragment, using KnownDollarMacros as the
 * list of valid spellings. EatenMacroWarnings chooses which fields the run will actually expand
 * and turns each hit into a line for the user.
 */
#include "settings/MacroCheck.h"

#include <algorithm>

#include "settings/JobChoices.h"

QStringList KnownDollarMacros() {
  return {QStringLiteral("{$DN}"),     QStringLiteral("{$TN}"),     QStringLiteral("{$FU}"),
          QStringLiteral("{$FL}"),     QStringLiteral("{$ED}"),     QStringLiteral("{$EC}"),
          QStringLiteral("{$EX}"),     QStringLiteral("{$ES}"),     QStringLiteral("{$EY}"),
          QStringLiteral("{$TAKEN}"),  QStringLiteral("{$YEAR}"),   QStringLiteral("{$MONTH}"),
          QStringLiteral("{$DAY}"),    QStringLiteral("{$HOUR}"),   QStringLiteral("{$MINUTE}"),
          QStringLiteral("{$SECOND}"), QStringLiteral("{$CAMERA}"), QStringLiteral("{$LENS}")};
}

QString EatenMacro(const QString& text) {
  // "{}" is tested before any "{$" scan, so it wins even when a bad "{$" comes earlier: "{$X} {}"
  // gives "{}".
  if (text.contains(QStringLiteral("{}"))) return QStringLiteral("{}");
  const QStringList known = KnownDollarMacros();
  // The next search starts two characters past each "{$", so a known macro is skipped without
  // missing a later "{$" inside the same text.
  for (qsizetype at = text.indexOf(QStringLiteral("{$")); at >= 0;
       at = text.indexOf(QStringLiteral("{$"), at + 2)) {
    const bool isKnown = std::any_of(known.cbegin(), known.cend(), [&](const QString& macro) {
      // Each entry keeps its closing brace, so the match is exact up to it: "{$EYE}" does not
      // start with "{$EY}" and is reported.
      return QStringView(text).mid(at).startsWith(macro);
    });
    if (isKnown) continue;
    const qsizetype close = text.indexOf(QLatin1Char('}'), at);
    // With no "}" after the position only "{$" itself is returned: "a{$b" gives "{$".
    return close < 0 ? text.mid(at, 2) : text.mid(at, close - at + 1);
  }
  return {};
}

QStringList EatenMacroWarnings(const JobSettings& settings) {
  QList<JobField> fields;
  if (settings.On(JobField::WatermarkChecked) &&
      settings.Int(JobField::WmType) == WatermarkType::Text)
    fields << JobField::WmText;
  if (settings.On(JobField::RenameChecked)) fields << JobField::RnMask;
  fields << JobField::MetaAuthor << JobField::MetaCopyright;
  QStringList warnings;
  for (const JobField field : fields) {
    const QString value = settings.Text(field);
    const QString eaten = EatenMacro(value);
    if (eaten.isEmpty()) continue;
    warnings << QStringLiteral(
                    "Warning: %1 \"%2\" holds %3, which is no macro; if the shell took a $ from "
                    "it, put the value in single quotes: '{$EY}', not \"{$EY}\".")
                    .arg(FieldKey(field), value, eaten);
  }
  return warnings;
}
