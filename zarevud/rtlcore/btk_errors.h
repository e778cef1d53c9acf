// Error codes of the base toolkit: every status is one int32 from a single
// table, 0 E_OK for success. This module names the codes, builds the name
// lookup at runtime start-up and translates Windows error numbers (the
// platform layer's last error) into codes. The lookup is written once at
// start-up and read-only after, so every query is thread-safe.
#pragma once

#include <cstdint>

constexpr int32_t E_OK = 0;
constexpr int32_t E_ERROR = 1;
constexpr int32_t E_INTERNAL_ERROR = 2;
constexpr int32_t E_SYSTEM_ERROR = 3;
constexpr int32_t E_NOT_IMPLEMENTED = 32;
constexpr int32_t E_NOT_INITIALIZED = 33;
constexpr int32_t E_UNSUPPORTED = 34;
constexpr int32_t E_INVALID_ARG = 35;
constexpr int32_t E_INVALID_POINTER = 36;
constexpr int32_t E_INVALID_SIZE = 37;
constexpr int32_t E_INVALID_FORMAT = 38;
constexpr int32_t E_WRONG_TYPE = 39;
constexpr int32_t E_TYPE_MISMATCH = 40;
constexpr int32_t E_INVALID_NAME = 41;
constexpr int32_t E_INVALID_DATA = 42;
constexpr int32_t E_NOT_FOUND = 43;
constexpr int32_t E_INIT_FAILED = 44;
constexpr int32_t E_INVALID_STATE = 45;
constexpr int32_t E_SUBSYS_IS_NOT_INITIALIZED = 46;
constexpr int32_t E_SUBSYS_IS_NOT_AVAILABLE = 47;
constexpr int32_t E_UNDERFLOW = 64;
constexpr int32_t E_OVERFLOW = 65;
constexpr int32_t E_OUT_OF_RANGE = 66;
constexpr int32_t E_LIMIT_REACHED = 67;
constexpr int32_t E_BUFFER_OVERFLOW = 68;
constexpr int32_t E_NOT_UNIQUE = 69;
constexpr int32_t E_INVALID_HANDLE = 96;
constexpr int32_t E_TOO_MANY_HANDLES = 97;
constexpr int32_t E_NO_MEMORY = 112;
constexpr int32_t E_MEMORY_CORRUPTED = 113;
constexpr int32_t E_BAD_ALIGNMENT = 114;
constexpr int32_t E_SIGNALED = 128;
constexpr int32_t E_ABANDONED = 129;
constexpr int32_t E_DEADLOCK = 130;
constexpr int32_t E_TIMEDOUT = 131;
constexpr int32_t E_NON_RECOVERABLE = 132;
constexpr int32_t E_NOT_LOCKED = 133;
constexpr int32_t E_ALREADY_LOCKED = 134;
constexpr int32_t E_LOCK_FAILED = 135;
constexpr int32_t E_RESOURCE_IS_BUSY = 136;
constexpr int32_t E_TOO_MANY_THREADS = 137;
constexpr int32_t E_EXEC_FAILED = 144;
constexpr int32_t E_FORK_FAILED = 145;
constexpr int32_t E_TOO_MANY_PROCESSES = 146;
constexpr int32_t E_PROCESS_NOT_FOUND = 147;
constexpr int32_t E_PROCESS_NOT_RUNNING = 148;
constexpr int32_t E_DLL_LOAD_FAILED = 152;
constexpr int32_t E_DLL_FUNC_LOOKUP_FAILED = 153;
constexpr int32_t E_INVALID_MODULE_TYPE = 154;
constexpr int32_t E_TOO_MANY_MODULES = 155;
constexpr int32_t E_MODULE_NOT_FOUND = 156;
constexpr int32_t E_ALREADY_LOADED = 157;
constexpr int32_t E_NOT_LOADED = 158;
constexpr int32_t E_CANCELLED = 160;
constexpr int32_t E_NO_CHANGE = 161;
constexpr int32_t E_IN_PROGRESS = 162;
constexpr int32_t E_DATA_PENDING = 163;
constexpr int32_t E_FINISHED = 164;
constexpr int32_t E_TRY_AGAIN = 165;
constexpr int32_t E_EMPTY = 166;
constexpr int32_t E_WOULD_BLOCK = 167;
constexpr int32_t E_NOT_ACCESSIBLE = 192;
constexpr int32_t E_ACCESS_DENIED = 193;
constexpr int32_t E_AUTORIZATION_REQUIRED = 194;
constexpr int32_t E_NOT_OWNER = 195;
constexpr int32_t E_SECURITY_VIOLATION = 196;
constexpr int32_t E_SHARING_VIOLATION = 197;
constexpr int32_t E_ACCESS_REVOKED = 198;
constexpr int32_t E_SECURITY_ELEVATION_REQUIRED = 199;
constexpr int32_t E_INVALID_IO_MODE = 224;
constexpr int32_t E_IO_FAILURE = 225;
constexpr int32_t E_EOF = 226;
constexpr int32_t E_PREMATURELY_ENDED = 227;
constexpr int32_t E_SEEK_FAILURE = 228;
constexpr int32_t E_NOT_STREAM = 232;
constexpr int32_t E_TOO_MANY_STREAMS = 233;
constexpr int32_t E_STREAM_CLOSED = 234;
constexpr int32_t E_CANT_CREATE_STREAM = 235;
constexpr int32_t E_BAD_STREAM_STATE = 236;
constexpr int32_t E_FILE_IS_STREAM = 240;
constexpr int32_t E_OPEN_FAILED = 241;
constexpr int32_t E_QUOTA_EXHOSTED = 248;
constexpr int32_t E_DISK_FULL = 249;
constexpr int32_t E_SEEK_ERROR = 250;
constexpr int32_t E_FILE_IS_EMPTY = 251;
constexpr int32_t E_INVALID_FILE = 252;
constexpr int32_t E_NOT_FILE = 256;
constexpr int32_t E_NOT_FOLDER = 257;
constexpr int32_t E_NOT_SYMLINK = 258;
constexpr int32_t E_SYMLINK_LOOPED = 259;
constexpr int32_t E_PATH_NOT_FOUND = 260;
constexpr int32_t E_ALREADY_EXISTS = 261;
constexpr int32_t E_TOO_MANY_FILES = 262;
constexpr int32_t E_FILE_TOO_BIG = 263;
constexpr int32_t E_STALE_NFS_HANDLE = 264;
constexpr int32_t E_DIFFERENT_FILESYSTEMS = 265;
constexpr int32_t E_READ_ONLY_LOCATION = 266;
constexpr int32_t E_REMOTE_LOCATION = 267;
constexpr int32_t E_INVALID_LOCATION = 268;
constexpr int32_t E_NOT_EMPTY = 269;
constexpr int32_t E_INVALID_PATH = 270;
constexpr int32_t E_PATH_TOO_LONG = 271;
constexpr int32_t E_FILE_SYSTEM_ERROR = 272;
constexpr int32_t E_FILE_NOT_FOUND = 273;
constexpr int32_t E_CREATE_FAILED = 274;
constexpr int32_t E_CURRENT_DIRECTORY = 275;
constexpr int32_t E_WRITE_FAILED = 276;
constexpr int32_t E_CREATE_DIRECTORY_FAILED = 277;
constexpr int32_t E_DIRECTORY_NOT_FOUND = 278;
constexpr int32_t E_INVALID_NETADDR = 288;
constexpr int32_t E_INVALID_PORT = 289;
constexpr int32_t E_NETADDR_IN_USE = 290;
constexpr int32_t E_PORT_IN_USE = 291;
constexpr int32_t E_NOT_CONNECTED = 292;
constexpr int32_t E_CANT_CONNECT = 293;
constexpr int32_t E_CONN_LOST = 294;
constexpr int32_t E_CONN_RESET = 295;
constexpr int32_t E_NETWORK_IS_DOWN = 296;
constexpr int32_t E_NO_ROUTE = 297;
constexpr int32_t E_TRANSPORT_NOT_FOUND = 298;
constexpr int32_t E_INVALID_NETNAME = 299;
constexpr int32_t E_NETNAME_NOT_FOUND = 300;
constexpr int32_t E_NETWORK_IO_FAILURE = 301;
constexpr int32_t E_NETWORK_ERROR = 302;
constexpr int32_t E_PROTO_UNSUPPORTED = 320;
constexpr int32_t E_PROTO_NOT_COMPATIBLE = 321;
constexpr int32_t E_SERVER_EXITED = 336;
constexpr int32_t E_SERVER_IS_STARTING_UP = 337;
constexpr int32_t E_INCOMPATIBLE_SERVER = 338;
constexpr int32_t E_SERVER_IS_NOT_RUNNING = 339;
constexpr int32_t E_INVALID_REQUEST = 340;
constexpr int32_t E_INVALID_RESPONSE = 341;
constexpr int32_t E_AUTH_FAILED = 342;
constexpr int32_t E_BAD_PARENT = 352;
constexpr int32_t E_NO_PARENT = 353;
constexpr int32_t E_LOOPED = 354;
constexpr int32_t E_INVALID_CHAR_SEQUENCE = 368;
constexpr int32_t E_OOE_CHAR = 369;
constexpr int32_t E_NOT_NULL_TERMINATED = 370;
constexpr int32_t E_CHARCONV_INIT_ERROR = 371;
constexpr int32_t E_SYSTEM_IS_GOING_DOWN = 400;
constexpr int32_t E_VERSION_MISMATCH = 416;
constexpr int32_t E_ENCRYPTION_ERROR = 417;
constexpr int32_t E_INTERVAL_TOO_SHORT = 418;
constexpr int32_t E_PARSE_ERROR = 432;
constexpr int32_t E_PARSE_BOOL = 433;
constexpr int32_t E_PARSE_CHAR = 434;
constexpr int32_t E_PARSE_INT = 435;
constexpr int32_t E_PARSE_LONG = 436;
constexpr int32_t E_PARSE_DOUBLE = 437;
constexpr int32_t E_PARSE_POINTER = 438;
constexpr int32_t E_EMPTY_STRING = 439;
constexpr int32_t E_PARSE_BYTE = 440;
constexpr int32_t E_PARSE_SHORT = 441;
constexpr int32_t E_PERMISSION_REDUCED = 448;
constexpr int32_t E_NO_PERMISSION = 449;
constexpr int32_t E_NO_PERMISSION_FOR_DESTINATION = 450;
constexpr int32_t E_NOT_ALLOWED = 451;
constexpr int32_t E_DOC_EXPIRED = 452;
constexpr int32_t E_NO_OFFLINE_PERMISSION = 453;
constexpr int32_t E_QELM_NOT_RUNNING = 464;
constexpr int32_t E_COULD_NOT_REGISTER = 465;
constexpr int32_t E_USER_ABORT = 466;
constexpr int32_t E_CRYPT_INVALID_CERTIFICATE = 485;
constexpr int32_t E_CRYPT_INVALID_KEY = 486;
constexpr int32_t E_CANT_OPEN_HKCR = 500;
constexpr int32_t E_CANT_OPEN_REG_KEY = 501;
constexpr int32_t E_CANT_CREATE_REG_KEY = 502;
constexpr int32_t E_CANT_DELETE_REG_KEY = 503;
constexpr int32_t E_CANT_SET_REG_VALUE = 504;
constexpr int32_t E_CANT_GET_REG_VALUE = 505;
constexpr int32_t E_CANT_DELETE_REG_VALUE = 506;

// The highest code of the table.
constexpr int32_t BTK_ERROR_MAX_CODE = E_CANT_DELETE_REG_VALUE;

// The name of code, e.g. "E_NO_MEMORY"; "E_UNKNOWN" for a number without a
// name. Static text: never freed. It does not allocate.
[[nodiscard]] const char* btk_error_name(int32_t code);

// The code for a Windows error number; E_ERROR for one without its own.
[[nodiscard]] int32_t btk_os_error_to_btk(uint32_t os_error);

// btk_os_error_to_btk of the calling thread's last error.
[[nodiscard]] int32_t btk_last_os_error();

// Builds the name lookup (one text per number 0..BTK_ERROR_MAX_CODE) from
// the memory-manager allocator; a step of the runtime start-up only. The
// lookup is made once and kept for the process, a later start-up reuses
// it. Returns E_OK, or E_NO_MEMORY, after which names are found by
// searching the table instead.
int32_t btk_error_names_build();
