#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Starts `program` with `arguments` as a process of its own that outlives this one. The arguments
// are handed over as a list, never through a shell or a command string. Returns false when the
// program could not be started (missing, not executable, refused for lack of rights; there is no
// elevation on Linux) and then puts the reason into `error` when it is given.
bool startDetached(const QString& program, const QStringList& arguments, QString* error = nullptr);

// The signature of startDetached(), so that a caller can be given another starter in tests.
using DetachedStarter = std::function<bool(const QString& program, const QStringList& arguments, QString* error)>;

} // namespace platform
