"""Builds Orvanta's Windows Installer package from orvanta.wxs with Debian's
wixl, then adds with msibuild (msitools) what wixl does not write: the
database's code page, the Russian refusal of a downgrade and of a bad
ORVANTA_PUBLIC_URL, the choice of the
per-machine folder, the environment variable with its conditions, the
shortcut's AppUserModelID and the per-user-or-machine registry root. Given a
certificate and a key, osslsigncode signs the executable before it goes in
and the package after it is made.

    make_msi.py --output X.msi --version 1.0.0 --executable orvanta-desktop.exe
                --sdk <Microsoft.Web.WebView2 package> --icon icon.ico
                --product-name Orvanta --manufacturer Orvanta --description ...
                --package-name orvanta-desktop --identifier ru.orvanta.client
                --upgrade-code {...}
                [--certificate cert.pem --key key.pem [--timestamp URL]]

The key's password, if it has one, comes from ORVANTA_SIGNING_PASSWORD.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
LOADER = os.path.join("build", "native", "x64", "WebView2Loader.dll")

# Windows Installer's SQL; msitools' msibuild runs each as one query.
# Per user unless ALLUSERS is given: the package sets none, so a plain
# install needs no administrator.
QUERIES = [
    # A newer version is installed: the install stops with this text.
    "UPDATE `LaunchCondition` SET `Description` = 'Уже установлена более новая версия {product}. "
    "Чтобы установить эту версию, сначала удалите установленную.' WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'",
    # ORVANTA_PUBLIC_URL, given or recorded, must be an HTTPS address the
    # installer writes as it is: nothing Windows Installer would read as a
    # number or binary data (a leading "#") or format (brackets, braces).
    # Anything else stops the install before it has written a thing, rather
    # than leaving a shell that fails at every start.
    "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES ("
    "'NOT ORVANTA_PUBLIC_URL OR (ORVANTA_PUBLIC_URL ~<< \"https://\" AND NOT ORVANTA_PUBLIC_URL >< \"[\" "
    "AND NOT ORVANTA_PUBLIC_URL >< \"]\" AND NOT ORVANTA_PUBLIC_URL >< \"{{\" AND NOT ORVANTA_PUBLIC_URL >< \"}}\")', "
    "'Неверный адрес сервера {product} в ORVANTA_PUBLIC_URL. Адрес должен начинаться с https:// "
    "и не содержать квадратных и фигурных скобок, например https://orvanta.example.com.')",
    # Per machine: Program Files instead of %LOCALAPPDATA%\Programs, set
    # before the folders are resolved.
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('PerMachineFolder', 51, 'INSTALLDIR', '[ProgramFiles64Folder]{product}')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('PerMachineFolder', 'ALLUSERS', 990)",
    "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('PerMachineFolder', 'ALLUSERS', 990)",
    # ORVANTA_PUBLIC_URL, only when given: for the user on a per-user
    # install, for the machine on a per-machine one; set at install, removed
    # at uninstall. Writing it tells running programs (WM_SETTINGCHANGE).
    "UPDATE `Component` SET `Condition` = 'ORVANTA_PUBLIC_URL AND NOT ALLUSERS' WHERE `Component` = 'PublicUrlForUser'",
    "UPDATE `Component` SET `Condition` = 'ORVANTA_PUBLIC_URL AND ALLUSERS' WHERE `Component` = 'PublicUrlForMachine'",
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, "
    "`Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('PublicUrlForUser', '=-ORVANTA_PUBLIC_URL', '[ORVANTA_PUBLIC_URL]', 'PublicUrlForUser')",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('PublicUrlForMachine', '=-*ORVANTA_PUBLIC_URL', '[ORVANTA_PUBLIC_URL]', 'PublicUrlForMachine')",
    # Not given: the value this scope's earlier install recorded (orvanta.wxs
    # searches for it), so that an upgrade keeps the variable and an
    # uninstall removes it (Windows Installer removes a value it matches).
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('RecordedUserUrl', 51, 'ORVANTA_PUBLIC_URL', '[RECORDED_USER_URL]')",
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('RecordedMachineUrl', 51, 'ORVANTA_PUBLIC_URL', '[RECORDED_MACHINE_URL]')",
    *[f"INSERT INTO `{sequence}` (`Action`, `Condition`, `Sequence`) VALUES ('{action}', '{condition}', {number})"
      for sequence in ["InstallExecuteSequence", "InstallUISequence"]
      for action, condition, number in [
          ("RecordedUserUrl", "NOT ORVANTA_PUBLIC_URL AND NOT ALLUSERS AND RECORDED_USER_URL", 51),
          ("RecordedMachineUrl", "NOT ORVANTA_PUBLIC_URL AND ALLUSERS AND RECORDED_MACHINE_URL", 52)]],
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)",
    # The property reaches the installing service on managed installs too.
    "UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;ORVANTA_PUBLIC_URL' "
    "WHERE `Property` = 'SecureCustomProperties'",
    # The shortcut's key path under the install's own hive (HKMU).
    "UPDATE `Registry` SET `Root` = -1 WHERE `Component_` = 'Shortcut'",
    # System.AppUserModel.ID on the shortcut (Windows Installer 5).
    "CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, `Shortcut_` CHAR(72) NOT NULL, "
    "`PropertyKey` CHAR(0) NOT NULL, `PropVariantValue` CHAR(0) NOT NULL PRIMARY KEY `MsiShortcutProperty`)",
    "INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) "
    "VALUES ('AppUserModelID', 'StartMenu', '{{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}}, 5', '{identifier}')",
]


def product_code(upgrade_code, version):
    """A product code of its own for each version, the same for every build of it."""
    return "{" + str(uuid.uuid5(uuid.UUID(upgrade_code), version)).upper() + "}"


def sign(args, source, target):
    command = ["osslsigncode", "sign", "-certs", args.certificate, "-key", args.key,
               "-n", args.product_name, "-h", "sha256", "-in", source, "-out", target]
    if args.timestamp:
        command += ["-ts", args.timestamp]
    password = os.environ.get("ORVANTA_SIGNING_PASSWORD")
    if password is not None:
        command += ["-readpass", "/dev/stdin"]
    subprocess.run(command, input=(password or "").encode(), check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    for name in ["output", "version", "executable", "sdk", "icon", "product-name", "manufacturer", "description",
                 "package-name", "identifier", "upgrade-code"]:
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    parser.add_argument("--timestamp")
    args = parser.parse_args()
    if bool(args.certificate) != bool(args.key):
        parser.error("--certificate and --key go together")

    with tempfile.TemporaryDirectory() as work:
        # wixl finds the files by name in the folder it runs in.
        shutil.copy(args.icon, os.path.join(work, "icon.ico"))
        for source in [LOADER, "LICENSE.txt", "NOTICE.txt"]:
            shutil.copy(os.path.join(args.sdk, source), work)
        executable = os.path.join(work, "executable.exe")
        if args.certificate:
            sign(args, args.executable, executable)
        else:
            shutil.copy(args.executable, executable)
        unsigned = os.path.join(work, "unsigned.msi")
        defines = {
            "ProductCode": product_code(args.upgrade_code, args.version),
            "UpgradeCode": args.upgrade_code,
            "Version": args.version,
            "ProductName": args.product_name,
            "Manufacturer": args.manufacturer,
            "Description": args.description,
            "PackageName": args.package_name,
        }
        subprocess.run(["wixl", "--arch", "x64", "-o", unsigned,
                        *[a for k, v in defines.items() for a in ("-D", f"{k}={v}")],
                        os.path.join(HERE, "orvanta.wxs")], cwd=work, check=True)
        # wixl writes a code-page-neutral database, which holds ASCII only.
        codepage = os.path.join(work, "codepage.idt")
        with open(codepage, "w") as idt:
            idt.write("\n\n1251\t_ForceCodepage\n")
        subprocess.run(["msibuild", unsigned, "-i", codepage], check=True)
        for query in QUERIES:
            subprocess.run(["msibuild", unsigned, "-q",
                            query.format(product=args.product_name, identifier=args.identifier)], check=True)
        if args.certificate:
            sign(args, unsigned, args.output)
        else:
            shutil.copy(unsigned, args.output)
            print(f"make_msi: {os.path.basename(args.output)} and its executable are not signed "
                  "(no ORVANTA_SIGNING_CERTIFICATE and ORVANTA_SIGNING_KEY)", file=sys.stderr)


if __name__ == "__main__":
    main()
