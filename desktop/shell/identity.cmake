# Orvanta's identity, stated once for the whole build: the shell's constants
# (src/identity.h.in) and the Windows executable's version resource
# (windows/resources.rc.in) are generated from these values.
set(ORVANTA_PRODUCT_NAME "Orvanta")
set(ORVANTA_VERSION "1.0.0")
set(ORVANTA_IDENTIFIER "ru.orvanta.client")
set(ORVANTA_AUTHORS "Orvanta")
set(ORVANTA_DESCRIPTION "Orvanta desktop shell")
set(ORVANTA_COMPANY "orvanta")
set(ORVANTA_PACKAGE_NAME "orvanta-desktop")
