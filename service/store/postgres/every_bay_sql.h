// The per-bay reads made once for every bay of a list: each statement runs
// the per-bay statement for each label of its array parameter $1, beside it,
// so that reading the figures of N bays takes a few round trips rather than
// a few a bay, and each bay's rows still come from the same index seeks.
// Each row starts with the label's place in the array (1, 2, ...); rows come
// in no particular order.
#ifndef HLX_SERVICE_PG_EVERY_BAY_SQL_H
#define HLX_SERVICE_PG_EVERY_BAY_SQL_H

#include <string>

namespace hlx_service {

// Every bay label in order, one index seek each: a single statement.
std::string EveryLabelSql();

// For each label of $1 that has a shot that is not a repeat: its place, the
// time of the newest such shot, whether the label is mapped, and the times of
// the oldest and newest such shot in [$2, $3); in the array's order.
std::string EveryBayHeadSql();

// `per_bay`, a statement with the bay's label as ?1 and other parameters
// ?2, ?3, ..., run for each label of $1: its place, then the statement's
// columns.
std::string EveryBaySql(const std::string& per_bay);

}  // namespace hlx_service

#endif
