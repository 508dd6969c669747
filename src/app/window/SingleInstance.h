#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

#include "util/RuntimeFolder.h"

// The single-instance guard: a local socket named after the application title and the user.
// The first copy listens; a later copy connects, hands over the files it was started with and
// ends. The first copy then adds those files and comes to the front.
//
// On Unix the socket lies in the user's private runtime folder (PrivateRuntimeFolder), which
// no other user can enter: nobody else can take the name first, receive the files handed
// over, or answer in the running copy's place.
class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // name: the socket's name, ServerName(title, folder) for the program; empty for no guard
  // (SendToRunning and Listen then do nothing and answer false).
  explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // On Unix "<folder>/<title>-<uid>", the user's numeric id, in the private runtime folder;
  // empty when there is none (folder.Problem says why). Elsewhere "<title>-<user>". Characters
  // of the title other than letters, digits, "-" and "_" are replaced by "_".
  static QString ServerName(const QString& title, const RuntimeFolder& folder);

  // Hands paths to a running copy. True when a running copy took them: this copy should end
  // without a window. False when none runs (or it did not answer within timeoutMs).
  bool SendToRunning(const QStringList& paths, int timeoutMs = 3000);

  // Starts answering later copies; a socket left behind by a copy that crashed is replaced.
  // False when the socket cannot be made (the program then runs without the guard).
  bool Listen();

 signals:
  // A later copy started with these files (possibly none).
  void FilesReceived(const QStringList& paths);

 private:
  QString Name;
  QLocalServer* Server = nullptr;
};
