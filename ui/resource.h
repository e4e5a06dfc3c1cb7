// Identifiers shared by the resource script (tarvex.rc) and the code. Only #defines: the
// resource compiler reads this file too.
#pragma once

#define IDD_SETTINGS 19000

#define IDC_PIN_KIND 19000
#define IDC_SAMPLE_FORMAT 19001
#define IDC_LENGTH 19002
#define IDC_APPLY 19003
#define IDC_FILTER_TAPS 19006
#define IDC_TAPS_APPLY 19007
#define IDC_OUTPUT_CONVERSION 19008
#define IDC_UP_FACTOR 19009
#define IDC_STATIC (-1)
