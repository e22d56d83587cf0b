#pragma once
// The lookup-list module: the pick lists of the record windows and their remembered defaults.
// Created after the database module; its lists are added with the windows that use them.

class TDMList
{
public:
    TDMList() = default;
    TDMList(const TDMList &) = delete;
    TDMList &operator=(const TDMList &) = delete;
};

extern TDMList *DMList;
