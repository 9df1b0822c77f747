#pragma once
// Identifiers shared by the resource script and the code.
#define IDS_RUNNING_APPS_HEADER 129
#define IDS_APP_WORD 130
#define IDS_APP_EXCEL 131
#define IDS_APP_POWERPOINT 132
#define IDS_APP_OUTLOOK 133
#define IDS_APP_INTERNET_EXPLORER 134
#define IDS_APP_WORDPERFECT 135
#define IDS_CAPTION 136
#define IDS_CONFIRMATION 137
#define IDS_RESTART_OFFER 138
#define IDS_REMOVAL_COMPLETE 139
#define IDS_SCRIPT_ERROR 140
#define IDS_LIMITED_USER 141
#define IDS_ANOTHER_RUN 142
// The script check's closing messages and the help.
#define IDS_CHECK_CLEAN 160
#define IDS_CHECK_FINDINGS 161
#define IDS_CHECK_UNUSABLE 162
#define IDS_HELP 163

#define IDD_PROGRESS 1000
#define IDC_PROGRESS_BAR 1001
#define IDI_APP 1
