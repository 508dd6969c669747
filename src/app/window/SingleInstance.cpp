/*
 * Builds the per-user local socket name and runs both ends of the handover between copies.
 * SendToRunning connects to that name, writes the path list serialised with QDataStream, and waits
 * for the running copy to close the connection. Listen owns a QLocalServer; each connection
 * collects bytes until a whole list can be read, then it is disconnected and FilesReceived is
 * emitted. An empty name makes both calls return false at once.
 */
#include "app/window/SingleInstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Every character other than an ASCII letter, digit, "_" or "-" becomes "_", so "My App 2.0"
// becomes "My_App_2_0".
QString Sanitized(QString name) {
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return name;
}

#ifndef Q_OS_UNIX
// The first of USER, USERNAME and LOGNAME that is set and not empty; "user" when none is, so the
// name never ends in a bare "-".
QString UserName() {
  for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("user");
}
#endif

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), Name(name) {}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::ServerName(const QString& title, const RuntimeFolder& folder) {
#ifdef Q_OS_UNIX
  // An empty name is the "no guard" value that SendToRunning and Listen refuse.
  if (folder.Path.isEmpty()) return {};
  // Only the title is sanitised, so the folder keeps its slashes: title "Pic Tool", effective uid
  // 1000 gives "<folder>/Pic_Tool-1000".
  return folder.Path + QLatin1Char('/') + Sanitized(title) + QLatin1Char('-') +
         QString::number(::geteuid());
#else
  Q_UNUSED(folder);
  // Here the user name is sanitised along with the title, since it ends up inside the socket name.
  return Sanitized(title + QLatin1Char('-') + UserName());
#endif
}

bool TSingleInstance::SendToRunning(const QStringList& paths, int timeoutMs) {
  if (Name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(Name);
  // Nothing listening under this name within the timeout: the caller goes on as the first copy.
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  // The same QDataStream format that the server's readyRead handler reads back.
  out << paths;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The running copy closes the connection once it has the message: only then has it
  // certainly taken the files.
  socket.waitForDisconnected(timeoutMs);
  return true;
}

bool TSingleInstance::Listen() {
  if (Name.isEmpty()) return false;
  Server = new QLocalServer(this);
  // Limits the socket to the user who owns the process.
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!Server->listen(Name)) {
    // No copy answered, so the socket is one left behind: remove it and try again.
    QLocalServer::removeServer(Name);
    // A second failure leaves Server without a listener, and the program runs without the guard.
    if (!Server->listen(Name)) return false;
  }
  connect(Server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
      // One buffer per connection, shared with its handler, because the message may arrive in
      // several readyRead chunks.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Each attempt parses the whole buffer from its start, so a partial read of an earlier
        // chunk leaves no trace.
        QDataStream in(*buffer);
        QStringList paths;
        in >> paths;
        if (in.status() != QDataStream::Ok) return;  // the message is not complete yet
        buffer->clear();
        // Closing is the sender's signal that the files were taken: its waitForDisconnected
        // returns.
        socket->disconnectFromServer();
        emit FilesReceived(paths);
      });
      // The socket deletes itself once the sender is gone, and its connections and the buffer go
      // with it.
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  return true;
}
