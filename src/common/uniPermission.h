#pragma once
// Permission checks. A permission is an integer code: module number x 100 + a two-digit operation
// (10 open, 11 add and edit, 12 delete, 13 print and export, 14 reverse an audit, 18 see other
// users' documents, 30 audit, ...). Codes ending in 40 and 42 are restrictions: holding one narrows
// what the user may do (40: reverse only his own audits; 42: print only audited documents).
// Administrators hold every right, are bound by no restriction, and alone pass code 0.
//
// A failed read never lets an action through: for a right it reads as "not held", for a
// restriction as "restricted".
#include <QString>

namespace tavrin {

// Kind of a code.
enum PermissionKind : int { PermRight = 0, PermRestriction = 1 };

enum class PermissionAnswer {
    Held,         // the user is an administrator (for a right) or holds the code
    NotHeld,      // the read went through and the user does not hold it
    ReadFailed,   // the count could not be read (or no query can be built)
};

// " select FPermissionID from cq_UserPermission where FUserID=<id> and FPermissionID=<code>";
// empty when the user id is not a whole number (it goes in bare).
QString BuildPermissionSQL(const QString &userId, int permissionId);

// What the data set says about the logged-in user and the code. Administrators ("1" exactly) hold
// every right and no restriction, without a query.
PermissionAnswer QueryPermission(int permissionId, int kind);

// True means: go ahead (Kind 0, a right), or the restriction applies (Kind 1). A failed read gives
// false for a right and true for a restriction. Shows nothing.
bool CheckPermission(int permissionId, int kind);

// For a right: empty when the user holds it; otherwise why not, for the window to show: the
// refusal text, or the read-failure text when the read failed (RequirePermission in
// common/ui/RequirePermission.h shows it).
QString PermissionRefusal(int permissionId);

} // namespace tavrin
