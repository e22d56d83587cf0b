/*
 * Keeps the program's single set of study report entries, created on first use.
 */
#include "studies/ustudyreport_plugins.h"

TStudyReportPlugins &StudyReportPlugins()
{
    static TStudyReportPlugins plugins;
    return plugins;
}
