// The object-type table and its lookups.
#include "coretools/files/dka_types.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/paths/qor_filenames.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Type, extension, maximum name length, model class, container type, flags.
constexpr ObjTypeRow s_rows[OBJ_TYPE_ROWS] = {
    {2, "PRT", 32, 2, 1, 0x201},
    {10030, "PRT", 32, 2, 0, 0x1},
    {1, "ASM", 32, 4, 2, 0x201},
    {4, "DRW", 32, 5, 4, 0x1},
    {319, "DRW", 32, 5, 4, 0x1},
    {19, "LAY", 32, 6, 5, 0x1},
    {11, "SEC", 32, 8, 3, 0x1},
    {7, "SEC", 32, 8, 3, 0x1},
    {16, "SEC", 32, 8, 3, 0x1},
    {33, "FRM", 32, 9, 9, 0x1},
    {124, "INT", 32, -1, 26, 0x1},
    {20, "INT", 32, 7, 6, 0x1},
    {70, "PRJ", 32, -1, 0, 0x1},
    {37, "MFG", 32, 10, 10, 0x1},
    {27, "GPH", 32, 16, 8, 0x1},
    {160, "DSM", 32, -1, 0, 0x0},
    {45, "SYM", 32, -1, 0, 0x1},
    {47, "TOL", 32, -1, 13, 0x0},
    {48, "MAC", 32, -1, 14, 0x0},
    {78, "CDB", 32, -1, 0, 0x0},
    {211, "BND", 32, -1, 0, 0x0},
    {105, "REP", 32, 11, 19, 0x1},
    {99, "XCH", 32, -1, 18, 0x0},
    {161, "DXH", 32, -1, 0, 0x0},
    {74286, "PAT", 32, -1, 0, 0x0},
    {111, "LGH", 32, -1, 0, 0x0},
    {112, "WFL", 32, -1, 0, 0x0},
    {113, "SUB", 32, -1, 0, 0x0},
    {132, "IXF", 32, -1, 0, 0x0},
    {116, "MRK", 32, 13, 22, 0x1},
    {119, "SCL", 32, -1, 0, 0x0},
    {121, "DGM", 32, 14, 23, 0x1},
    {122, "DFT", 32, 15, 24, 0x1},
    {107, "MAT", 32, -1, 0, 0x0},
    {17001, "MTL", 32, -1, 0, 0x0},
    {17002, "FNC", 32, -1, 0, 0x0},
    {125, "SPL", 32, -1, 0, 0x0},
    {126, "TRM", 32, -1, 0, 0x0},
    {128, "TBL", 32, -1, 28, 0x1},
    {757, "CSV", 260, -1, 0, 0x2},
    {722, "CSV", 32, -1, 0, 0x1},
    {162, "DTB", 32, -1, 28, 0x0},
    {129, "PIC", 260, -1, 56, 0x0},
    {130, "NCK", 32, -1, 0, 0x0},
    {134, "IGS", 260, -1, 0, 0x6},
    {569, "EMN", 66, -1, 0, 0x4},
    {908, "EVS", 66, -1, 0, 0x4},
    {1100, "MDB", 66, -1, 0, 0x4},
    {572, "EDN", 66, -1, 0, 0x4},
    {573, "EMP", 66, -1, 0, 0x4},
    {574, "EVS", 66, -1, 0, 0x4},
    {575, "MDF", 66, -1, 0, 0x4},
    {576, "EDP", 66, -1, 0, 0x4},
    {577, "MDC", 66, -1, 0, 0x0},
    {909, "IMX", 80, -1, 0, 0x4},
    {135, "SET", 260, -1, 0, 0x4},
    {136, "VDA", 260, -1, 0, 0x4},
    {137, "DXF", 260, -1, 0, 0x6},
    {560, "DWG", 260, -1, 0, 0x6},
    {850, "TSH", 32, -1, 0, 0x4},
    {142, "IDX", 32, -1, 0, 0x2},
    {148, "IMG", 32, -1, 0, 0x0},
    {96, "CBL", 32, -1, 0, 0x0},
    {95, "CON", 32, -1, 0, 0x0},
    {154, "PTB", 32, -1, 0, 0x0},
    {157, "PCF", 32, -1, 0, 0x0},
    {170, "STK", 32, -1, 0, 0x0},
    {754, "INS", 32, -1, 0, 0x0},
    {175, "PPL", 32, -1, 0, 0x0},
    {20317, "", 260, -1, 0, 0x0},
    {20318, "INP", 32, -1, 0, 0x0},
    {20316, "RSP", 32, -1, 0, 0x0},
    {-5, "DIR", 260, -1, 0, 0x2},
    {12905, "DIR", 260, -1, 0, 0x2},
    {-7, "TPM", 32, -1, 0, 0x2},
    {692, "TPRM", 32, -1, 0, 0x2},
    {693, "TXF", 32, -1, 0, 0x0},
    {198, "NEU", 260, -1, 7, 0x4},
    {191, "PPR", 32, -1, 0, 0x0},
    {190, "SIT", 32, -1, 0, 0x0},
    {192, "MDB", 32, -1, 0, 0x0},
    {199, "QOR", 32, -1, 0, 0x0},
    {236, "OLD", 32, -1, 0, 0x0},
    {237, "NEW", 32, -1, 0, 0x0},
    {238, "DIF", 32, -1, 0, 0x0},
    {255, "TTB", 32, -1, 0, 0x0},
    {301, "CDD", 32, -1, 0, 0x0},
    {302, "LSL", 32, -1, 0, 0x1},
    {303, "IPF", 32, 17, 39, 0x1},
    {54001, "DOP", 260, -1, 0, 0x2},
    {54002, "DIP", 260, -1, 0, 0x2},
    {322, "FEI", 32, -1, 0, 0x0},
    {323, "FES", 32, -1, 0, 0x0},
    {324, "FMR", 32, -1, 0, 0x0},
    {325, "SYN", 32, -1, 0, 0x0},
    {328, "NCL", 32, -1, 0, 0x2},
    {183, "DTL", 32, -1, 0, 0x2},
    {341, "SNP", 32, -1, 0, 0x0},
    {343, "STB", 32, -1, 0, 0x0},
    {348, "MVC", 32, -1, 0, 0x0},
    {370, "ROD", 32, -1, 0, 0x0},
    {74136, "WRP", 32, -1, 0, 0x0},
    {753, "WPR", 32, -1, 0, 0x0},
    {74135, "", 32, -1, 0, 0x0},
    {371, "WPR", 32, -1, 0, 0x0},
    {74137, "WSD", 32, -1, 0, 0x0},
    {374, "TPH", 32, -1, 49, 0x1},
    {373, "HRN", 32, -1, 0, 0x0},
    {375, "PTY", 32, -1, 0, 0x0},
    {10017, "XPR", 32, 2, 50, 0x1},
    {10016, "XAS", 32, 4, 51, 0x1},
    {309, "XRP", 32, -1, 52, 0x0},
    {12910, "FMP", 247, -1, 58, 0x2},
    {12911, "FMA", 247, -1, 59, 0x2},
    {12912, "FRD", 247, -1, 60, 0x2},
    {12913, "", 247, -1, 0, 0x2},
    {12914, "", 247, -1, 0, 0x2},
    {12915, "", 247, -1, 0, 0x2},
    {12916, "MRS", 247, -1, 0, 0x2},
    {12917, "MRP", 247, -1, 0, 0x2},
    {12918, "RWD", 32, -1, 0, 0x0},
    {12919, "RWT", 32, -1, 0, 0x0},
    {414, "FNF", 36, -1, 0, 0x0},
    {424, "NAS", 32, -1, 0, 0x0},
    {425, "XDB", 32, -1, 0, 0x0},
    {12900, "TMT", 32, -1, 0, 0x2},
    {415, "TAB", 32, -1, 0, 0x0},
    {12930, "PBK", 32, -1, 0, 0x2},
    {12931, "PBA", 32, -1, 0, 0x2},
    {12932, "FRA", 32, -1, 0, 0x2},
    {12933, "GRT", 32, -1, 0, 0x2},
    {9999, "DAT", 32, -1, 0, 0x0},
    {9000, "ZIP", 260, -1, 0, 0x2},
    {9100, "INF", 260, -1, 0, 0x0},
    {9200, "QCR", 32, -1, 0, 0x0},
    {421, "CDV", 32, -1, 0, 0x0},
    {422, "IBL", 32, -1, 0, 0x6},
    {423, "PTS", 32, -1, 0, 0x4},
    {853, "VTX", 32, -1, 0, 0x4},
    {854, "ACS", 32, -1, 0, 0x4},
    {535, "CGP", 32, -1, 0, 0x0},
    {579, "MAP", 32, -1, 0, 0x0},
    {710, "DMT", 32, -1, 0, 0x0},
    {711, "DLG", 32, -1, 0, 0x0},
    {712, "DEN", 32, -1, 0, 0x0},
    {720, "SL", 32, -1, 0, 0x0},
    {721, "SCN", 32, -1, 61, 0x0},
    {580, "SHD", 32, -1, 0, 0x0},
    {586, "PS", 32, -1, 0, 0x0},
    {609, "HP2", 32, -1, 0, 0x0},
    {20321, "HP", 32, -1, 0, 0x0},
    {733, "HPL", 260, -1, 0, 0x2},
    {734, "HPG", 260, -1, 0, 0x2},
    {735, "HPGL", 260, -1, 0, 0x2},
    {736, "HPGL2", 260, -1, 0, 0x2},
    {202322, "GER", 32, -1, 0, 0x0},
    {611, "CAL", 32, -1, 0, 0x0},
    {610, "VER", 32, -1, 0, 0x0},
    {727, "CC4", 260, -1, 0, 0x2},
    {728, "CAL", 260, -1, 0, 0x2},
    {770, "", 260, -1, 0, 0x2},
    {771, "QNTZ", 260, -1, 0, 0x2},
    {723, "", 260, -1, 0, 0x2},
    {749, "QTRZ", 260, -1, 0, 0x2},
    {724, "PRN", 260, -1, 0, 0x2},
    {726, "PCX", 260, -1, 0, 0x2},
    {729, "WMF", 260, -1, 0, 0x2},
    {730, "EMF", 260, -1, 0, 0x2},
    {731, "SVG", 260, -1, 0, 0x2},
    {587, "IMF", 260, -1, 0, 0x0},
    {588, "TX1", 260, -1, 0, 0x0},
    {589, "TX3", 260, -1, 0, 0x0},
    {590, "TX4", 260, -1, 0, 0x0},
    {591, "TGA", 260, -1, 0, 0x0},
    {592, "PIC", 260, -1, 0, 0x0},
    {593, "RGB", 260, -1, 0, 0x0},
    {594, "RLA", 260, -1, 0, 0x0},
    {595, "DRM", 32, -1, 0, 0x0},
    {618, "WLL", 32, -1, 0, 0x0},
    {619, "ENV", 32, -1, 0, 0x0},
    {596, "BIF", 260, -1, 0, 0x2},
    {582, "EPS", 260, -1, 0, 0x2},
    {583, "BMP", 260, -1, 0, 0x2},
    {564, "PNG", 260, -1, 0, 0x2},
    {539, "STP", 260, -1, 0, 0x6},
    {537, "IGS", 32, -1, 0, 0x0},
    {568, "FIA", 32, -1, 0, 0x0},
    {540, "NTR", 180, -1, 0, 0x0},
    {541, "NTR", 180, -1, 0, 0x0},
    {543, "CT", 32, -1, 0, 0x4},
    {561, "IGS", 32, -1, 0, 0x0},
    {548, "CAT", 32, -1, 0, 0x0},
    {549, "STL", 260, -1, 0, 0x4},
    {1026, "SLA", 32, -1, 0, 0x4},
    {550, "RCS", 32, -1, 0, 0x0},
    {551, "IV", 180, -1, 0, 0x0},
    {552, "OBJ", 180, -1, 0, 0x4},
    {553, "SLP", 180, -1, 0, 0x0},
    {554, "IGS", 32, -1, 0, 0x0},
    {556, "UNV", 180, -1, 0, 0x0},
    {557, "WRL", 260, -1, 0, 0x4},
    {725, "VRML", 260, -1, 0, 0x0},
    {559, "PLT", 32, -1, 0, 0x0},
    {563, "TIF", 260, -1, 0, 0x2},
    {653, "TIFF", 260, -1, 0, 0x2},
    {654, "EXR", 260, -1, 0, 0x2},
    {655, "PSD", 260, -1, 0, 0x2},
    {585, "TIF", 180, -1, 0, 0x0},
    {604, "PNG", 180, -1, 0, 0x0},
    {617, "PDF", 260, -1, 0, 0x0},
    {922, "PDF", 260, -1, 0, 0x0},
    {923, "PDF", 260, -1, 0, 0x0},
    {924, "U3D", 180, -1, 0, 0x0},
    {547, "CGM", 260, -1, 0, 0x6},
    {566, "JPG", 260, -1, 0, 0x2},
    {954, "JPEG", 260, -1, 0, 0x2},
    {631, "MPG", 32, -1, 0, 0x0},
    {637, "NCS", 32, -1, 0, 0x0},
    {567, "GIF", 260, -1, 0, 0x2},
    {584, "WIN", 32, -1, 0, 0x0},
    {20001, "MIL", 32, -1, 0, 0x0},
    {20002, "TRN", 32, -1, 0, 0x0},
    {20003, "DRL", 32, -1, 0, 0x0},
    {20004, "AUX", 32, -1, 0, 0x0},
    {20005, "CEL", 32, -1, 0, 0x0},
    {20006, "OPR", 32, -1, 0, 0x0},
    {20007, "MEA", 32, -1, 0, 0x0},
    {20010, "CMD", 32, -1, 0, 0x0},
    {20011, "SMT", 32, -1, 0, 0x0},
    {20012, "EDM", 32, -1, 0, 0x0},
    {10020, "JAR", 32, -1, 0, 0x2},
    {612, "NWF", 32, -1, 0, 0x0},
    {613, "VRT", 32, -1, 0, 0x0},
    {614, "VSM", 32, -1, 0, 0x0},
    {621, "", 32, -1, 0, 0x0},
    {20014, "CLR", 32, -1, 0, 0x0},
    {450, "FRA", 32, -1, 0, 0x0},
    {627, "", 32, -1, 0, 0x0},
    {629, "GTM", 32, -1, 0, 0x0},
    {700, "ADT", 32, -1, 0, 0x0},
    {719, "CSV", 32, -1, 0, 0x0},
    {714, "CLM", 32, -1, 0, 0x0},
    {715, "SRT", 32, -1, 0, 0x0},
    {716, "FLT", 32, -1, 0, 0x0},
    {20015, "APX", 32, -1, 0, 0x0},
    {701, "XLS", 260, -1, 0, 0x2},
    {20016, "CTR", 32, -1, 0, 0x0},
    {20018, "NCD", 32, -1, 0, 0x0},
    {20019, "RDL", 32, -1, 0, 0x0},
    {20017, "WPO", 32, -1, 0, 0x0},
    {20020, "TPL", 32, -1, 0, 0x0},
    {20021, "TDA", 32, -1, 0, 0x0},
    {636, "TAP", 32, -1, 0, 0x0},
    {810, "GBF", 180, -1, 0, 0x0},
    {1025, "GAF", 32, -1, 0, 0x0},
    {811, "ASC", 81, -1, 0, 0x6},
    {821, "", 32, -1, 0, 0x0},
    {822, "SHE", 32, -1, 0, 0x0},
    {812, "FACET", 180, -1, 0, 0x0},
    {813, "", 32, -1, 0, 0x0},
    {814, "", 32, -1, 0, 0x0},
    {20323, "ASM", 32, -1, 0, 0x1},
    {815, "WRL", 32, -1, 0, 0x0},
    {816, "SAT", 260, -1, 0, 0x4},
    {817, "XMT", 260, -1, 0, 0x6},
    {800, "CCI", 32, -1, 0, 0x0},
    {545, "PDG", 32, -1, 0, 0x4},
    {1002, "", 260, -1, 0, 0x6},
    {1006, "SESSION", 260, -1, 0, 0x6},
    {546, "", 32, -1, 0, 0x0},
    {1005, "", 20, -1, 0, 0x4},
    {1012, "", 20, -1, 0, 0x4},
    {1004, "", 32, -1, 0, 0x4},
    {1021, "", 260, -1, 0, 0x0},
    {1022, "", 260, -1, 0, 0x0},
    {1023, "", 260, -1, 0, 0x0},
    {1024, "", 260, -1, 0, 0x0},
    {650, "SOL", 32, -1, 0, 0x4},
    {818, "NEU", 32, -1, 0, 0x0},
    {819, "MODEL", 260, -1, 0, 0x6},
    {1051, "3DXML", 260, -1, 0, 0x2},
    {1052, "3DXML", 260, -1, 0, 0x2},
    {1053, "3DXML", 260, -1, 0, 0x2},
    {1054, "3DXML", 260, -1, 0, 0x2},
    {1055, "3DXML", 260, -1, 0, 0x2},
    {555, "", 32, -1, 0, 0x0},
    {638, "SPM", 32, -1, 0, 0x0},
    {820, "_PS", 32, -1, 0, 0x0},
    {702, "SMD", 32, -1, 0, 0x0},
    {703, "BRD", 32, -1, 0, 0x0},
    {639, "XML", 80, -1, 0, 0x2},
    {832, "EXP", 260, -1, 0, 0x6},
    {833, "", 32, -1, 0, 0x0},
    {835, "IGES", 260, -1, 0, 0x6},
    {836, "STEP", 260, -1, 0, 0x6},
    {837, "X_T", 260, -1, 0, 0x6},
    {838, "XMT_TXT", 260, -1, 0, 0x6},
    {846, "AI", 260, -1, 0, 0x6},
    {839, "X_B", 260, -1, 0, 0x6},
    {840, "XMT_BIN", 260, -1, 0, 0x6},
    {841, "X_N", 260, -1, 0, 0x6},
    {842, "XMT_NEU", 260, -1, 0, 0x6},
    {955, "P_B", 260, -1, 0, 0x6},
    {957, "SAB", 260, -1, 0, 0x4},
    {843, "", 80, -1, 0, 0x2},
    {844, "", 80, -1, 0, 0x2},
    {845, "", 80, -1, 0, 0x2},
    {1007, "ED", 260, -1, 0, 0x6},
    {847, "HTML", 32, -1, 0, 0x2},
    {848, "HTM", 32, -1, 0, 0x2},
    {146, "TXT", 256, -1, 0, 0x2},
    {1001, "", 32, -1, 0, 0x6},
    {851, "FLD", 32, -1, 0, 0x2},
    {852, "CFG", 32, -1, 0, 0x2},
    {31100, "DXC", 32, -1, 0, 0x2},
    {1013, "CATPART", 260, -1, 0, 0x206},
    {1014, "CATPRODUCT", 260, -1, 0, 0x206},
    {1015, "CGR", 260, -1, 0, 0x6},
    {1016, "XPK", 80, -1, 0, 0x6},
    {717, "BOM", 32, -1, 0, 0x0},
    {718, "MEMB", 32, -1, 0, 0x0},
    {872, "PRT", 260, -1, 0, 0x206},
    {925, "PRT", 260, -1, 0, 0x202},
    {926, "PRT", 260, -1, 0, 0x202},
    {927, "PRT", 260, -1, 0, 0x202},
    {1104, "KRX", 260, -1, 0, 0x202},
    {928, "PRT", 260, -1, 0, 0x202},
    {929, "PRT", 260, -1, 0, 0x202},
    {918, "JT", 180, -1, 0, 0x6},
    {1010, "OL", 260, -1, 0, 0x6},
    {873, "XML", 32, -1, 0, 0x0},
    {1011, "EDZ", 260, -1, 0, 0x6},
    {1101, "", 260, -1, 0, 0x6},
    {1102, "", 260, -1, 0, 0x6},
    {1103, "", 260, -1, 0, 0x2},
    {874, "", 80, -1, 0, 0x2},
    {875, "", 80, -1, 0, 0x2},
    {876, "", 80, -1, 0, 0x2},
    {732, "JT", 260, -1, 0, 0x2},
    {877, "PWS", 32, -1, 0, 0x2},
    {899, "CSV", 32, -1, 0, 0x2},
    {905, "XML", 66, -1, 0, 0x4},
    {906, "DEFS", 32, -1, 0, 0x4},
    {571, "EDA", 260, -1, 0, 0x2},
    {570, "IDX", 260, -1, 0, 0x6},
    {74000, "XML", 32, -1, 0, 0x0},
    {74001, "XML", 32, -1, 0, 0x0},
    {644, "HDR", 32, -1, 0, 0x2},
    {226, "HOL", 32, -1, 0, 0x0},
    {74100, "DGE", 32, -1, 0, 0x0},
    {921, "XCVX", 32, -1, 0, 0x2},
    {31200, "BAT", 32, -1, 0, 0x0},
    {451, "AVI", 260, -1, 0, 0x2},
    {879, "DWT", 260, -1, 0, 0x2},
    {880, "DWS", 260, -1, 0, 0x2},
    {958, "WDP", 260, -1, 0, 0x2},
    {959, "WDT", 260, -1, 0, 0x2},
    {960, "WDL", 260, -1, 0, 0x2},
    {961, "WDD", 260, -1, 0, 0x2},
    {962, "MDB", 260, -1, 0, 0x2},
    {963, "DAT", 260, -1, 0, 0x2},
    {964, "WDW", 260, -1, 0, 0x2},
    {965, "LOC", 260, -1, 0, 0x2},
    {966, "INST", 260, -1, 0, 0x2},
    {967, "WDR", 260, -1, 0, 0x2},
    {968, "WDX", 260, -1, 0, 0x2},
    {969, "WDI", 260, -1, 0, 0x2},
    {970, "WDF", 260, -1, 0, 0x2},
    {971, "WDA", 260, -1, 0, 0x2},
    {972, "WDN", 260, -1, 0, 0x2},
    {881, "IPT", 260, -1, 0, 0x206},
    {883, "IDW", 260, -1, 0, 0x2},
    {898, "DWG", 260, -1, 0, 0x2},
    {882, "IAM", 260, -1, 0, 0x206},
    {884, "IDE", 260, -1, 0, 0x2},
    {885, "IPN", 260, -1, 0, 0x2},
    {886, "SLDPRT", 260, -1, 0, 0x206},
    {887, "PRT", 260, -1, 0, 0x202},
    {888, "SLDDRW", 260, -1, 0, 0x2},
    {889, "DRW", 260, -1, 0, 0x2},
    {890, "SLDASM", 260, -1, 0, 0x206},
    {891, "ASM", 260, -1, 0, 0x202},
    {892, "SLDLFP", 260, -1, 0, 0x2},
    {893, "LFP", 260, -1, 0, 0x2},
    {894, "PRTDOT", 260, -1, 0, 0x2},
    {895, "ASMDOT", 260, -1, 0, 0x2},
    {896, "DRWDOT", 260, -1, 0, 0x2},
    {1017, "CATDRAWING", 260, -1, 0, 0x2},
    {1018, "CATPROCESS", 260, -1, 0, 0x2},
    {1019, "CATANALYSIS", 260, -1, 0, 0x2},
    {1029, "CATMATERIAL", 260, -1, 0, 0x2},
    {1030, "MODEL", 260, -1, 0, 0x2},
    {10031, "PRT", 32, -1, 0, 0x1},
    {74120, "GRV", 32, -1, 0, 0x0},
    {74130, "WPF", 32, -1, 0, 0x0},
    {74131, "WPF", 32, -1, 0, 0x0},
    {74132, "WPF", 32, -1, 0, 0x0},
    {74133, "WPF", 32, -1, 0, 0x0},
    {74134, "WPF", 32, -1, 0, 0x0},
    {14000, "MPD", 80, -1, 0, 0x2},
    {74164, "MEM", 32, -1, 0, 0x0},
    {737, "", 240, -1, 0, 0x6},
    {738, "", 240, -1, 0, 0x6},
    {739, "", 240, -1, 0, 0x2},
    {740, "", 240, -1, 0, 0x6},
    {741, "", 240, -1, 0, 0x2},
    {742, "", 240, -1, 0, 0x6},
    {743, "", 240, -1, 0, 0x6},
    {744, "", 240, -1, 0, 0x2},
    {745, "", 240, -1, 0, 0x6},
    {746, "", 240, -1, 0, 0x2},
    {747, "MI", 240, -1, 0, 0x6},
    {956, "BI", 240, -1, 0, 0x6},
    {748, "MI", 240, -1, 0, 0x2},
    {758, "MI", 240, -1, 0, 0x2},
    {759, "MI", 240, -1, 0, 0x2},
    {930, "XCVXZ", 32, -1, 0, 0x2},
    {74165, "RBN", 260, -1, 0, 0x0},
    {74166, "CHG", 260, -1, 0, 0x0},
    {316, "CEM", 32, 19, 2, 0x1},
    {315, "CEM", 32, 19, 2, 0x1},
    {1020, "CATALOG", 260, -1, 0, 0x2},
    {931, "CVXX", 32, -1, 0, 0x2},
    {1131, "CVTX", 32, -1, 0, 0x2},
    {74170, "RUL", 32, -1, 0, 0x0},
    {15000, "MCA", 80, -1, 0, 0x2},
    {932, "3DM", 260, -1, 0, 0x6},
    {20250, "DGN", 260, -1, 0, 0x2},
    {20251, "CEL", 260, -1, 0, 0x2},
    {20252, "DGNLIB", 260, -1, 0, 0x2},
    {20253, "PAR", 260, -1, 0, 0x6},
    {20254, "PWD", 260, -1, 0, 0x2},
    {20255, "ASM", 260, -1, 0, 0x206},
    {20256, "", 260, -1, 0, 0x6},
    {20257, "DFT", 260, -1, 0, 0x2},
    {60084, "TMU", 32, 20, 65, 0x1},
    {60114, "TMZ", 32, -1, 0, 0x1},
    {74213, "MRD", 32, -1, 66, 0x0},
    {680, "", 260, -1, 0, 0x2},
    {681, "RSD", 260, -1, 0, 0x2},
    {682, "REP", 260, -1, 0, 0x2},
    {939, "PKG", 260, -1, 0, 0x6},
    {941, "BDL", 260, -1, 0, 0x6},
    {897, "O3DI", 260, -1, 0, 0x2},
    {1027, "DWF", 260, -1, 0, 0x2},
    {1028, "DWFX", 260, -1, 0, 0x2},
    {74167, "UI", 260, -1, 0, 0x0},
    {795, "", 260, -1, 0, 0x2},
    {943, "CATSCRIPT", 260, -1, 0, 0x2},
    {944, "CATGSCRIPT", 260, -1, 0, 0x2},
    {945, "CATVBA", 260, -1, 0, 0x2},
    {946, "CATVBS", 260, -1, 0, 0x2},
    {947, "EXE", 260, -1, 0, 0x2},
    {948, "DLL", 260, -1, 0, 0x2},
    {949, "XLSX", 260, -1, 0, 0x2},
    {950, "DOC", 260, -1, 0, 0x2},
    {951, "DOCX", 260, -1, 0, 0x2},
    {952, "PPT", 260, -1, 0, 0x2},
    {953, "PPTX", 260, -1, 0, 0x2},
    {74140, "VSP", 32, -1, 0, 0x0},
    {1130, "CVG", 32, -1, 0, 0x0},
    {74280, "AMF", 180, -1, 0, 0x4},
    {54003, "VAL", 260, -1, 0, 0x2},
    {74301, "XLSM", 260, -1, 0, 0x2},
    {-1, "", 32, -1, 0, 0x200},
};

// Matching is by type id and not by extension, which is why 819 with "MODEL" is listed while 1030,
// also "MODEL", is not. The order carries no meaning, because obj_type_is_foreign_model scans the
// whole list. A change in the number of entries must also change the count that
// obj_type_foreign_model_list returns.
const int32_t s_foreign_models[10] = {1013, 1014, 1015, 819, 886, 890, 872, 737, 740, 738};

// The row of type -1 has to stay the last one in s_rows, since it is found by position and not by
// its type. Its values are what the accessors below answer for an unknown type: empty extension,
// name length 32, model class -1, container type 0 and only the 0x200 flag.
const ObjTypeRow* fallback_row()
{
    return &s_rows[OBJ_TYPE_ROWS - 1];
}

// Indexes into s_rows: by type (ties in table order), and by extension
// (rows with an extension or type -1; ties in table order).
int16_t s_by_type[OBJ_TYPE_ROWS];
// Only the first s_by_ext_count entries mean anything. The rest stay 0, which would read as row 0,
// so searches must end at the count and not at the array's end.
int16_t s_by_ext[OBJ_TYPE_ROWS];
// Grows only inside build_indexes under its lock, and is read after s_indexed has been seen true.
int32_t s_by_ext_count = 0;
// Set once and never cleared. It publishes both index arrays and the count to threads that do not
// take the lock.
std::atomic<bool> s_indexed{false};
// A one-entry cache shared by all threads. It holds null or the address of a constant row, so a
// thread that reads an older value still gets a valid row and at worst searches again.
std::atomic<const ObjTypeRow*> s_last_found{nullptr};

// Fills and sorts both indexes on the first call and returns at once on later ones. Each lookup
// must call it before touching s_by_type or s_by_ext. The flag is tested twice: first without the
// lock to keep later lookups cheap, then under it so that only one thread builds.
void build_indexes()
{
    // The acquire load pairs with the release store at the end, so a thread that sees true here
    // also sees the finished arrays and count.
    if (s_indexed.load(std::memory_order_acquire))
        return;
    // The table's lock, made once whichever thread comes first.
    static thrMutex* const s_lock = thrCreateMutex();
    thrMutexGuard guard(s_lock);
    // Another thread may have built the indexes while this one waited. Without this second test
    // the extension rows would be appended again, past the end of s_by_ext. Relaxed order is
    // enough here because the mutex already orders the two threads.
    if (s_indexed.load(std::memory_order_relaxed))
        return;
    // Row numbers are kept as int16_t, which holds up to 32767 and so leaves ample room for the
    // 465 rows.
    for (int16_t i = 0; i < OBJ_TYPE_ROWS; ++i) {
        s_by_type[i] = i;
        // Ids from the dynamic base up are reserved for types added at run time, so a fixed row in
        // that range could collide with one of them.
        if (s_rows[i].type >= OBJ_TYPE_DYNAMIC_BASE)
            dbg_err_crash("search_by_type", "dynamic base %d < static type %d", OBJ_TYPE_DYNAMIC_BASE, s_rows[i].type);
        // Rows with an empty extension, such as type 20317, are left out because an empty text
        // could not tell them apart. The fallback row is let in despite its empty extension, so
        // that looking up "" gives -1 and not the -2 of an unknown extension.
        if (s_rows[i].extension[0] != '\0' || s_rows[i].type == -1)
            s_by_ext[s_by_ext_count++] = i;
    }
    // Row numbers are sorted and the rows themselves stay where they are, because fallback_row and
    // the tie rule both depend on table order.
    std::stable_sort(s_by_type, s_by_type + OBJ_TYPE_ROWS,
                     [](int16_t a, int16_t b) { return s_rows[a].type < s_rows[b].type; });
    // Stability decides which type an extension shared by several rows stands for: the earliest
    // row wins. "PRT" belongs to types 2, 10030, 872 and others, and the lookup gives 2 because
    // that row comes first in the table. Moving rows that share an extension can therefore change
    // what obj_type_of_ext returns.
    std::stable_sort(s_by_ext, s_by_ext + s_by_ext_count,
                     [](int16_t a, int16_t b) { return std::strcmp(s_rows[a].extension, s_rows[b].extension) < 0; });
    // Has to remain the last step. Set any earlier, it would let other threads search arrays that
    // are still being sorted.
    s_indexed.store(true, std::memory_order_release);
}

} // namespace

// Tries the row found last, then does a binary search in s_by_type. The result is never null, so
// the accessors below use it without a test. It points into the constant table and stays valid for
// the life of the program.
const ObjTypeRow* search_by_type(int32_t type)
{
    const ObjTypeRow* last = s_last_found.load(std::memory_order_relaxed);
    // A hit here needs neither the indexes nor the lock, which makes repeated questions about one
    // type cheap. The pointer is loaded once into a local, so the type test and the returned row
    // cannot come from two different stores.
    if (last != nullptr && last->type == type)
        return last;
    build_indexes();
    const int16_t* end = s_by_type + OBJ_TYPE_ROWS;
    // Finds the first entry whose type is not below the key. The comparison must follow the same
    // order as the sort in build_indexes.
    const int16_t* hit = std::lower_bound(static_cast<const int16_t*>(s_by_type), end, type,
                                          [](int16_t row, int32_t key) { return s_rows[row].type < key; });
    // The end test comes first because there is no entry to read at end. Type 300000 is above
    // every row and lands on end; type 3 is absent and lands on the entry of type 4, which the
    // second test turns down. Both get the fallback row.
    if (hit == end || s_rows[*hit].type != type)
        return fallback_row();
    // Only hits are remembered, so an unknown type does not push out the cached row, but it is
    // searched for again each time.
    s_last_found.store(&s_rows[*hit], std::memory_order_relaxed);
    return &s_rows[*hit];
}

// Upper-cases the text and searches s_by_ext for it. The extension is expected without its dot:
// "iges" becomes "IGES" and gives 835, while ".iges" matches no row. An empty text gives -1, the
// type of the fallback row, so callers must tell -1 from the -2 of a failed lookup.
int32_t obj_type_of_ext(const char* extension)
{
    if (extension == nullptr)
        return -2;
    char upper[32];
    size_t length = std::strlen(extension);
    // At most 31 characters and the terminator fit in upper. Refusing longer texts loses no match,
    // since a row's extension has room for only 11 characters.
    if (length >= sizeof upper)
        return -2;
    // The loop runs to length inclusive, so the terminator is copied too. Only a to z are changed,
    // which keeps the result independent of the locale; other bytes are compared as they are.
    for (size_t i = 0; i <= length; ++i)
        upper[i] = (extension[i] >= 'a' && extension[i] <= 'z') ? static_cast<char>(extension[i] - 'a' + 'A')
                                                                 : extension[i];
    build_indexes();
    const int16_t* end = s_by_ext + s_by_ext_count;
    // Uses strcmp just as the sort did; a different comparison here could miss entries that are
    // present. Among equal extensions it stops at the first, which is the earliest row in the
    // table.
    const int16_t* hit = std::lower_bound(static_cast<const int16_t*>(s_by_ext), end, upper, [](int16_t row, const char* key) {
        return std::strcmp(s_rows[row].extension, key) < 0;
    });
    if (hit == end || std::strcmp(s_rows[*hit].extension, upper) != 0)
        return -2;
    return s_rows[*hit].type;
}

// Narrows the text to ASCII and leaves the case folding and the search to obj_type_of_ext, so both
// forms give the same answers, including -1 for an empty text.
int32_t obj_type_of_wext(const char16_t* extension)
{
    if (extension == nullptr)
        return -2;
    char narrow[32];
    size_t i = 0;
    for (; extension[i] != 0; ++i) {
        // The length test keeps the last byte of narrow free for the terminator. The range test
        // must come before the cast below, which would drop the high byte: U+0150 would turn into
        // 0x50, the letter P, and could make a foreign text match a real extension.
        if (i + 1 >= sizeof narrow || extension[i] >= 0x80)
            return -2; // no row has such an extension
        narrow[i] = static_cast<char>(extension[i]);
    }
    narrow[i] = '\0';
    return obj_type_of_ext(narrow);
}

// Returns the text inside the row itself, so it must not be freed. It is never null; an unknown
// type gives an empty string, and so does a known type without an extension, such as 20317.
const char* obj_type_ext(int32_t type)
{
    return search_by_type(type)->extension;
}

// Widens the row's extension into result. With a null result it writes nothing and only tells
// whether the type has a row of its own. An unknown type still writes an empty string, so result
// is terminated either way.
int32_t obj_type_wext(int32_t type, char16_t* result)
{
    const ObjTypeRow* row = search_by_type(type);
    if (result != nullptr) {
        // Writes at most 12 units, since a row holds up to 11 characters and a terminator.
        size_t i = 0;
        for (; row->extension[i] != '\0'; ++i)
            result[i] = static_cast<unsigned char>(row->extension[i]);
        result[i] = 0;
    }
    // The row's address is compared, not its text, so type 20317 returns 1 although its extension
    // is empty. Type -1 has a row, but it is the fallback row itself and returns 0.
    return row == fallback_row() ? 0 : 1;
}

// Each call overwrites the same buffer, so a caller that needs the text beyond the next call has
// to copy it. The return value of obj_type_wext is dropped here, so an unknown type shows only as
// an empty string.
const char16_t* obj_type_wext_static(int32_t type)
{
    static char16_t s_buffer[32];
    obj_type_wext(type, s_buffer);
    return s_buffer;
}

// The answer is the reverse of the flag. Type 2 has flags 0x201, where 0x1 is set, and gives 0;
// type 1013 has 0x206 and gives 1. An unknown type gives 1, as the fallback row lacks the flag.
int32_t obj_type_keeps_case(int32_t type)
{
    return (search_by_type(type)->flags & OBJ_TYPE_F_LOWER_CASE) ? 0 : 1;
}

// Type 146 has flags 0x2 and gives 1, type 2 with 0x201 gives 0. Unknown types give 0, so their
// names go through the character check in obj_type_forbids_name.
int32_t obj_type_keeps_whole_name(int32_t type)
{
    return (search_by_type(type)->flags & OBJ_TYPE_F_WHOLE_NAME) ? 1 : 0;
}

// Answers 0 without looking at the characters when there is no name or the type keeps names whole.
// Otherwise the check is done by qor_name_has_bad_char on a terminated copy, because name comes
// with a length and need not end in a zero.
int32_t obj_type_forbids_name(int32_t type, const char16_t* name, int32_t length)
{
    if (name == nullptr || length <= 0 || obj_type_keeps_whole_name(type))
        return 0;
    char16_t text[DKA_NAME_MAX];
    // Leaves room for the terminating zero in text. Characters beyond the first DKA_NAME_MAX - 1
    // are not looked at.
    if (length >= DKA_NAME_MAX)
        length = DKA_NAME_MAX - 1;
    std::memcpy(text, name, sizeof(char16_t) * static_cast<size_t>(length));
    text[length] = 0;
    return qor_name_has_bad_char(text, 1);
}

// Independent of the whole-name rule, though many rows set both: type 134 has 0x6, which holds 0x4
// and 0x2, while type 198 has 0x4 alone. Unknown types give 0.
int32_t obj_type_is_exchange(int32_t type)
{
    return (search_by_type(type)->flags & OBJ_TYPE_F_EXCHANGE) ? 1 : 0;
}

// Unknown types give 1, because 0x200 is the one flag the fallback row carries. A 1 here is
// therefore no sign that the type is in the table.
int32_t obj_type_has_family(int32_t type)
{
    return (search_by_type(type)->flags & OBJ_TYPE_F_FAMILY) ? 1 : 0;
}

// The value is an exclusive limit: type 2 gives 32, so its names may have up to 31 characters.
// Unknown types get the fallback row's 32 as well.
int32_t obj_type_max_name_len(int32_t type)
{
    return search_by_type(type)->max_name_length;
}

// -1 means either a known type without a model class or an unknown type. Several types can share a
// class; 2 and 10017 both give 2.
int32_t obj_type_model_class(int32_t type)
{
    return search_by_type(type)->model_class;
}

// 0 stands for no container as well as for an unknown type. The code does not identify one type:
// 1, 315 and 316 all give 2.
int32_t obj_type_container_type(int32_t type)
{
    return search_by_type(type)->container_type;
}

// Looks only at s_foreign_models, not at the table's rows or flags, so a new foreign type has to
// be added to that list to be recognised here.
int32_t obj_type_is_foreign_model(int32_t type)
{
    return std::find(std::begin(s_foreign_models), std::end(s_foreign_models), type) != std::end(s_foreign_models)
               ? 1
               : 0;
}

// Hands out the address of the static list itself, so the caller must not free it. The return
// value is the number of entries to read from it.
int32_t obj_type_foreign_model_list(const int32_t** out)
{
    if (out == nullptr)
        return -1;
    *out = s_foreign_models;
    // Must equal the length of s_foreign_models; a larger number would send callers past its end.
    return 10;
}

int32_t dka_type_keeps_case(int32_t obj_type)
{
    return obj_type_keeps_case(obj_type);
}

// Compares the table's container types with those another layer gives for the same ids. The result
// carries no verdict: it is 1 with a null function, which checks nothing, and 1 after the loop
// too. A difference shows only through dbg_err_crash.
int32_t obj_type_verify_ugc_types(ObjTypeContainerFn* function)
{
    if (function == nullptr)
        return 1;
    // Walks the rows directly and needs no index. The fallback row is included, so the function is
    // also asked about type -1 and has to answer 0 for it.
    for (const ObjTypeRow& row : s_rows) {
        const int32_t expected = function(row.type);
        if (expected != row.container_type)
            dbg_err_crash("obj_type_verify_ugc_types", "ugc type %d != %d for type %d", expected, row.container_type,
                          row.type);
    }
    return 1;
}
