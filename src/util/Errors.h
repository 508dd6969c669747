#pragma once

#include <QString>
#include <stdexcept>

// The project's exception: an error whose message is fit to show to the user as it is
// (in a message box, on standard error, or in the run's details).
class QuillomarError : public std::runtime_error {
 public:
  explicit QuillomarError(const QString& message)
      : std::runtime_error(message.toStdString()), Message(message) {}

  // The user-readable text of the error.
  const QString& Text() const noexcept { return Message; }

 private:
  QString Message;
};

// An error of the job's options themselves (a list the step needs has nothing selected): every
// picture of a run would meet it, so a run ends on it instead of going on with the next one.
class JobError : public QuillomarError {
 public:
  using QuillomarError::QuillomarError;
};

// The user-readable text of any error: Text() of a QuillomarError, otherwise the library's own
// message (a failed allocation says that memory ran short).
QString ErrorText(const std::exception& error);
