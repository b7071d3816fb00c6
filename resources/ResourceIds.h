// Identifiers of the installer's resources and of the controls in its dialog
// templates, shared by Lanthorn.rc and the code that runs the pages.
#pragma once

#define IDI_INSTALLER 1
#define IDB_SIDE_PICTURE 2

#define IDC_RULE 66
#define IDC_NEXT 1001
#define IDC_CANCEL 1003
#define IDC_TEXT_EDIT 1005
#define IDC_PROGRESS_BAR 1007
#define IDC_PROMPT 1009
#define IDC_STATUS 1011
#define IDC_BROWSE 1013
#define IDC_FOLDER_EDIT 1015
#define IDC_LANGUAGE_LIST 1017
#define IDC_PASSWORD_EDIT 1019
#define IDC_SIDE_PICTURE 1021
#define IDC_OPEN_ITEM 1023
#define IDC_RUN_PROGRAM 1025
#define IDC_VIEW_LOG 1027
#define IDC_OPEN_PAGE 1029
#define IDC_BACK 1031
#define IDC_NO_START_MENU 1033
#define IDC_SPACE_REQUIRED 1035
#define IDC_SPACE_AVAILABLE 1037
