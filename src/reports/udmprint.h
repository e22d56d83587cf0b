#pragma once
// The print module: report templates, preview, printing and export. Created after the
// lookup-list module; its operations are added with the report windows.

class TDMPrint
{
public:
    TDMPrint() = default;
    TDMPrint(const TDMPrint &) = delete;
    TDMPrint &operator=(const TDMPrint &) = delete;
};

extern TDMPrint *DMPrint;
