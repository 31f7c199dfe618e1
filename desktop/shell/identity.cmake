# Who Orvanta's desktop shell is, stated once. The shell's manifest and
# package information, the desktop entry, the AppStream metadata, the
# Debian package and the Windows executable's version resource all take these
# values from here.
set(ORVANTA_PRODUCT_NAME "Orvanta")
set(ORVANTA_VERSION "1.0.0")
set(ORVANTA_RELEASE_DATE "2026-12-13")
set(ORVANTA_IDENTIFIER "ru.orvanta.client")
set(ORVANTA_AUTHORS "Orvanta")
set(ORVANTA_DESCRIPTION "Orvanta desktop shell")
set(ORVANTA_PACKAGE_NAME "orvanta-desktop")
set(ORVANTA_COMPANY "orvanta")
set(ORVANTA_MAINTAINER "Orvanta <desktop@orvanta.ru>")
# The Windows Installer package's upgrade code: the same for every version,
# so that a newer package replaces an older one.
set(ORVANTA_UPGRADE_CODE "E0707232-88A2-4F36-9DB5-BE207A541DC8")
