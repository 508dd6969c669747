/*
 * Maps any exception to a message for the user, checking the project's own type first, then a
 * failed allocation.
 */
#include "util/Errors.h"

QString ErrorText(const std::exception& error) {
  if (const auto* own = dynamic_cast<const QuillomarError*>(&error)) return own->Text();
  if (dynamic_cast<const std::bad_alloc*>(&error))
    return QStringLiteral("Not enough memory for the picture.");
  return QString::fromLocal8Bit(error.what());
}
