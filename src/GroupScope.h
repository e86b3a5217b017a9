#ifndef TOLVEX_GROUP_SCOPE_H
#define TOLVEX_GROUP_SCOPE_H

#include <FL/Fl_Group.H>

// Makes group the toolkit's current group, so that widgets made in the scope
// become its children, and restores the previous current group afterwards.
// Widgets made later elsewhere (dialog windows above all) then do not land
// in a group by accident.
class GroupScope {
public:
    explicit GroupScope(Fl_Group *group) : saved(Fl_Group::current()) { Fl_Group::current(group); }
    ~GroupScope() { Fl_Group::current(saved); }
    GroupScope(const GroupScope &) = delete;
    GroupScope &operator=(const GroupScope &) = delete;

private:
    Fl_Group *saved;
};

#endif
