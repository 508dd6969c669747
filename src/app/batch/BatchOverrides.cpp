#include "app/batch/BatchOverrides.h"

#include <QRegularExpression>

#include "settings/CommandShorthands.h"

LineOverrides OverridesOfLine(const QStringList& arguments, const QSet<QString>& valued,
                              int qualityFormat) {
  LineOverrides line;
  ShorthandState state;
  state.QualityFormat = qualityFormat;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--")) break;
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) continue;
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    std::optional<QString> value;
    if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
      value = name.mid(eq + 1);
      name.truncate(eq);
    }
    if (!valued.contains(name)) continue;
    if (!value) {
      if (i + 1 >= arguments.size()) break;  // the parser names the missing value
      value = arguments[++i];
    }
    if (name == QStringLiteral("set")) {
      line.Overrides << *value;
      continue;
    }
    // --filter is the folder-scan pattern unless it names a resize filter; a word without a
    // wildcard or a dot is a misspelt filter's name rather than a pattern.
    if (name == QStringLiteral("filter") && !IsFilterName(*value) &&
        value->contains(QRegularExpression(QStringLiteral("[*?.\\[]")))) {
      line.ScanFilter = *value;
      continue;
    }
    const Shorthand* shorthand = FindShorthand(name);
    if (!shorthand) continue;
    const QStringList overrides = TranslateShorthand(*shorthand, *value, state);
    line.Overrides << overrides;
    line.Explained
        << QStringLiteral("--%1 %2 sets %3").arg(name, *value, overrides.join(QLatin1Char(' ')));
  }
  return line;
}
