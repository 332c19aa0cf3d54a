#pragma once
// The settings file setting.ini and the data folder that holds it.
//
// The data folder, the program's own folder for its files: $TAVRIN_HOME when set, else
// ~/.local/share/tavrin. setting.ini and the folders adv, images, showtemplate, printtemplate and
// resource live there.
//
// File format: "[SECTION]" lines and "KEY=value" lines, UTF-8, LF line ends. Reading is tolerant
// (a UTF-8 byte-order mark, CR LF line ends, blanks around names and values, comment lines
// starting with ";" or "#", and section and key names in any case are accepted). A write changes
// only the one line of its key (or appends the key to its section, or the section to the file) and
// keeps every other line as it stood. Writes take one process-wide lock and replace the file
// atomically (QSaveFile), so the main thread and the address refresh thread can write at the same
// time and a reader never sees a half-written file. A value cannot hold a line break: CR and LF in
// a value are written as blanks.
#include <QString>

namespace tavrin {

// ---- Folders -----------------------------------------------------------------------------------

// The data folder with a trailing "/" ($TAVRIN_HOME or ~/.local/share/tavrin); created when missing.
QString DataFolder();
// The same folder without the trailing "/", and without creating it.
QString DataFolderPath();
// DataFolder() + "setting.ini".
QString SettingsFilePath();
// Creates the data folder and adv/, images/, resource/, showtemplate/ and printtemplate/ in it when
// missing; false when one could not be created.
bool CreateDataFolders(const QString &dataFolder = DataFolder());

// ---- Names of sections and keys ----------------------------------------------------------------

namespace ini {
inline constexpr const char *CTRLSERVER = "CTRLSERVER";
inline constexpr const char *CTRLHOME = "CTRLHOME";             // cipher hex
inline constexpr const char *CTRLPORT = "CTRLPORT";             // cipher hex
inline constexpr const char *GNIPFVRS = "GNIPFVRS";             // cipher hex: the ping address
inline constexpr const char *CSNAME = "CSNAME";
inline constexpr const char *CSPWD = "CSPWD";                   // cipher hex
inline constexpr const char *ERRORCOUNT = "ERRORCOUNT";
inline constexpr const char *FIRSTUSE = "FIRSTUSE";
inline constexpr const char *FIRSTTMP = "FIRSTTMP";
inline constexpr const char *DATASERVER = "DATASERVER";
inline constexpr const char *DATAUSERNAME = "DATAUSERNAME";
inline constexpr const char *DATAPASSWORD = "DATAPASSWORD";     // cipher hex
inline constexpr const char *REMEMBER = "REMEMBER";
inline constexpr const char *UPDATE = "UPDATE";
inline constexpr const char *DATE = "DATE";
inline constexpr const char *PANSATAD = "PANSATAD";
inline constexpr const char *FORMSHOW = "FORMSHOW";
inline constexpr const char *SHOWSTATUSBAR = "SHOWSTATUSBAR";
inline constexpr const char *PRODUCTEXPAND = "PRODUCTEXPAND";
inline constexpr const char *TREE = "TREE";
inline constexpr const char *TREE4INVENTORYPRODUCT = "TREE4INVENTORYPRODUCT";
inline constexpr const char *PRINT = "PRINT";
inline constexpr const char *TEMPLATENAME = "TEMPLATENAME";
inline constexpr const char *SHOWDIALOG = "SHOWDIALOG";
inline constexpr const char *AUTOCLOSE = "AUTOCLOSE";
inline constexpr const char *MATERIALSELECTED = "MATERIALSELECTED";
inline constexpr const char *PRODUCTSELECTED = "PRODUCTSELECTED";
// Built-in addresses, keys and passwords that became settings (section CONFIG, plain values).
inline constexpr const char *CONFIG = "CONFIG";
inline constexpr const char *DESKEY = "DESKEY";
} // namespace ini

// Defaults of the table of keys.
namespace inidefault {
inline constexpr const char *CTRLHOME = "127.0.0.1";   // built-in control-server host (plain)
inline constexpr const char *CTRLPORT = "56280";
inline constexpr const char *GNIPFVRS = "127.0.0.1";   // built-in ping address (plain)
inline constexpr const char *CSNAME = "JQLKHL";
inline constexpr const char *CSPWD = "807293";         // the built-in default password (plain)
inline constexpr const char *ERRORCOUNT = "0";
inline constexpr const char *DATAUSERNAME_AFTER_ACCOUNT = "老板";
inline constexpr const char *DATAPASSWORD_AFTER_ACCOUNT = "807293";
inline constexpr const char *UPDATE_DATE = "02/20/2014";
inline constexpr const char *SHOWSTATUSBAR = "1";
inline constexpr const char *PRODUCTEXPAND = "1";
inline constexpr const char *TREE4INVENTORYPRODUCT = "1";
inline constexpr const char *SHOWDIALOG = "1";
inline constexpr const char *AUTOCLOSE = "1";
inline constexpr const char *PRODUCTSELECTED = "0";
} // namespace inidefault

// ---- The two functions of the ini file ---------------------------------------------------------

// One value of an ini file; Default when the file, the section or the key is missing. A key that
// is there with an empty value reads as empty. Thread-safe.
QString ReadIniString(const QString &fileName, const QString &section, const QString &ident,
                      const QString &defaultValue = QString());
// Writes one value, creating the file, section or key when missing; an empty value stores an empty
// entry. False when the file could not be written. Thread-safe; the file is replaced atomically.
bool WriteIniString(const QString &fileName, const QString &section, const QString &ident,
                    const QString &value);

// ---- Short forms on setting.ini of the data folder ---------------------------------------------

QString ReadSetting(const QString &section, const QString &ident, const QString &defaultValue = QString());
bool WriteSetting(const QString &section, const QString &ident, const QString &value);

// Enciphered keys (cipher hex under the key in force). ReadCipherSetting gives the plain value:
// plainDefault when the key is missing; when the stored text is not hex, *error (if given) gets
// the cipher's message ("Error: not a Hex String") and the result is empty.
QString ReadCipherSetting(const QString &section, const QString &ident, const QString &plainDefault,
                          QString *error = nullptr);
// Enciphers the plain value and stores its hex text; an empty value stores an empty entry.
// False when the file could not be written or the value cannot be enciphered (ends in code 0).
bool WriteCipherSetting(const QString &section, const QString &ident, const QString &plainValue);

// The remembered login follows a password change of its own user: when [DATASERVER] DATAUSERNAME
// names userName (case and outer blanks ignored) and REMEMBER is "1", DATAPASSWORD becomes
// passwordHex. True when it was written.
bool UpdateRememberedPassword(const QString &userName, const QString &passwordHex);

// A built-in address, key or password that became a setting: [CONFIG] ident, builtInDefault when
// missing or empty. Plain text (for addresses and names of outside services).
QString ReadConfigValue(const QString &ident, const QString &builtInDefault);

// Applies the settings that the process needs before anything else: the cipher key ([CONFIG]
// DESKEY, default the built-in key). Called once at start-up after the data folder is known.
void ApplyProcessSettings();

} // namespace tavrin
