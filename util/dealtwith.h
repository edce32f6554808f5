#pragma once

#include <QString>
#include <QStringList>

// What the user has dealt with ("知道了" on a toast, "已阅" on a card): a warning id at the level
// the warning had then. A later raise above that level is news to the user; the same level, a
// lower one or a new text only is not.
//
// Stored in two lists so that every program that shares the settings reads them as it always did:
// - the ids, exactly as before: an id alone means dealt with at any level it had (older files,
//   and older programs, which keep refusing every id listed there);
// - beside them, "<level>:<id>" for each id dealt with at a known level. The level is a single
//   digit in front, so that any id, whatever characters it holds, reads back exactly.
// Pure functions over the two lists, so that the rule can be checked with tables.
namespace util {

struct DealtWith
{
    QStringList ids;
    QStringList levels; // "<level>:<id>"
};

// The most severe level at which `id` has been dealt with: 0 when it has not been, 4 (the most
// severe) for an id listed without a level.
int dealtWithLevel(const DealtWith& record, const QString& id);

// Whether a warning `id` at `levelNow` is one the user has dealt with: it opens no window then.
bool isDealtWith(const DealtWith& record, const QString& id, int levelNow);

// Records that the user dealt with `id` at `level`. Returns false when the record stays as it
// was: the id was dealt with at that level or a more severe one already.
bool recordDealtWith(DealtWith& record, const QString& id, int level);

} // namespace util
