#!/usr/bin/python3
"""resources.test.py EXE ICO: reads a Windows executable of the shell as a PE
file and checks what Windows, installers and administrators read from it: an
x64 console program importing only system DLLs and only functions that
Windows 10 1507 has, hardened (ASLR, NX, terminal-server awareness, the stack
protector), with a 1 MiB main-thread stack, whose resources are
exactly the icon group, the version information and the side-by-side
manifest."""
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE, ICO = sys.argv[1], sys.argv[2]
ENGLISH_US = 1033

# DLLs that ship with every Windows the shell runs on. Anything else (the
# compiler's runtimes above all) would have to travel with the executable.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll",
    "msvcrt.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
    "iphlpapi.dll", "shlwapi.dll", "user32.dll", "version.dll", "ws2_32.dll",
}


# Functions of those DLLs that came after Windows 10 1507 (version 1607 or
# later): the loader refuses an executable that imports any of them on an
# older system. Such calls are looked up at run time instead.
NEWER_THAN_1507 = {
    "user32.dll": {
        "AdjustWindowRectExForDpi", "AreDpiAwarenessContextsEqual", "EnableNonClientDpiScaling",
        "GetAwarenessFromDpiAwarenessContext", "GetDpiAwarenessContextForProcess", "GetDpiForSystem",
        "GetDpiForWindow", "GetDpiFromDpiAwarenessContext", "GetSystemDpiForProcess", "GetSystemMetricsForDpi",
        "GetThreadDpiAwarenessContext", "GetThreadDpiHostingBehavior", "GetWindowDpiAwarenessContext",
        "GetWindowDpiHostingBehavior", "IsValidDpiAwarenessContext", "SetDialogControlDpiChangeBehavior",
        "SetDialogDpiChangeBehavior", "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
        "SetThreadDpiHostingBehavior", "SystemParametersInfoForDpi",
    },
    "kernel32.dll": {
        "GetThreadDescription", "SetThreadDescription", "MapViewOfFile3", "VirtualAlloc2",
        "CreateFileMapping2", "GetMachineTypeAttributes", "CreatePseudoConsole",
    },
}


def coff_symbols(pe):
    """The names in the executable's COFF symbol table (18-byte records, long
    names in the string table after them)."""
    data, header = pe.__data__, pe.FILE_HEADER
    table, count = header.PointerToSymbolTable, header.NumberOfSymbols
    strings = table + 18 * count
    names, index = set(), 0
    while table and index < count:
        record = bytes(data[table + 18 * index:table + 18 * index + 18])
        if record[:4] == b"\0\0\0\0":
            start = strings + struct.unpack_from("<I", record, 4)[0]
            names.add(bytes(data[start:data.find(b"\0", start)]).decode(errors="replace"))
        else:
            names.add(record[:8].rstrip(b"\0").decode(errors="replace"))
        index += 1 + record[17]  # and its auxiliary records
    return names


def ico_images(path):
    """The ICO file's directory entries with their image bytes."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append(dict(width=w, height=h, colours=colours, planes=planes, bits=bits,
                           png=data[offset:offset + length]))
    return images


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        # type -> id -> (language, bytes)
        cls.resources = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    rva, size = language.data.struct.OffsetToData, language.data.struct.Size
                    cls.resources.setdefault(kind.id, {}).setdefault(entry.id, []).append(
                        (language.id, cls.pe.get_data(rva, size)))

    def resource(self, kind, ident):
        entries = self.resources.get(kind, {}).get(ident, [])
        self.assertEqual(len(entries), 1, f"resource {kind}/{ident}: {len(entries)} languages")
        language, data = entries[0]
        self.assertEqual(language, ENGLISH_US, f"resource {kind}/{ident}")
        return data

    def test_is_an_x64_console_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertIn("kernel32.dll", imported)
        self.assertEqual(imported - SYSTEM_DLLS, set())

    def test_imports_nothing_newer_than_windows_10_1507(self):
        for entry in self.pe.DIRECTORY_ENTRY_IMPORT:
            dll = entry.dll.decode().lower()
            names = {i.name.decode() for i in entry.imports if i.name}
            with self.subTest(dll=dll):
                self.assertEqual(names & NEWER_THAN_1507.get(dll, set()), set())

    def test_is_hardened(self):
        flags = self.pe.OPTIONAL_HEADER.DllCharacteristics
        for name in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT", "TERMINAL_SERVER_AWARE"):
            with self.subTest(flag=name):
                self.assertTrue(flags & pefile.DLL_CHARACTERISTICS[f"IMAGE_DLLCHARACTERISTICS_{name}"])
        # Randomised only if it can be moved: the relocations are kept.
        relocations = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(relocations.Size, 0)
        # GCC's stack protector and checked string functions, linked in: the
        # build's executable still has its symbol table (the shipped copy is
        # the same code without it).
        symbols = coff_symbols(self.pe)
        self.assertTrue(symbols, "the executable has no symbol table")
        self.assertLessEqual({"__stack_chk_guard", "__stack_chk_fail", "__chk_fail", "__memcpy_chk"}, symbols)

    def test_the_main_thread_reserves_1_mib_of_stack(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.SizeOfStackReserve, 1024 * 1024)

    def test_has_exactly_the_four_kinds_of_resource(self):
        self.assertEqual(sorted(self.resources),
                         sorted(pefile.RESOURCE_TYPE[k] for k in
                                ("RT_ICON", "RT_GROUP_ICON", "RT_VERSION", "RT_MANIFEST")))
        self.assertEqual(list(self.resources[pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]), [32512])
        self.assertEqual(list(self.resources[pefile.RESOURCE_TYPE["RT_VERSION"]]), [1])
        self.assertEqual(list(self.resources[pefile.RESOURCE_TYPE["RT_MANIFEST"]]), [1])

    def test_icon_group_32512_holds_the_six_images_of_icon_ico(self):
        group = self.resource(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], 32512)
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        self.assertEqual(len(group), 6 + 14 * count)
        images = ico_images(ICO)
        sizes = [16, 24, 32, 48, 64, 256]
        self.assertEqual(len(images), len(sizes))
        for i, (size, image) in enumerate(zip(sizes, images)):
            w, h, colours, _, planes, bits, length, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            with self.subTest(icon=i + 1):
                written = 0 if size == 256 else size
                self.assertEqual((w, h, colours, planes, bits, ident), (written, written, 0, 1, 32, i + 1))
                data = self.resource(pefile.RESOURCE_TYPE["RT_ICON"], i + 1)
                self.assertEqual(length, len(data))
                self.assertEqual(data, image["png"])
                # PNG-compressed, 8-bit RGBA, of the size the group says.
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">IIBB", data[16:26]), (size, size, 8, 6))
        self.assertEqual(sorted(self.resources[pefile.RESOURCE_TYPE["RT_ICON"]]), [1, 2, 3, 4, 5, 6])

    def test_version_information(self):
        self.resource(pefile.RESOURCE_TYPE["RT_VERSION"], 1)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x00000000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0x00000000))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x40004)
        self.assertEqual(fixed.FileType, 1)
        self.assertEqual(fixed.FileSubtype, 0)

        string_tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                string_tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    translations.append(var.entry)
        self.assertEqual([t.LangID for t in string_tables], [b"000004b0"])
        self.assertEqual(list(string_tables[0].entries.items()), [
            (b"CompanyName", b"orvanta"),
            (b"FileDescription", b"Orvanta"),
            (b"FileVersion", b"1.0.0"),
            (b"ProductName", b"Orvanta"),
            (b"ProductVersion", b"1.0.0"),
        ])
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_manifest_asks_for_common_controls_6_and_nothing_else(self):
        text = self.resource(pefile.RESOURCE_TYPE["RT_MANIFEST"], 1)
        assembly = ET.fromstring(text)
        v1 = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(assembly.tag, v1 + "assembly")
        self.assertEqual(assembly.attrib, {"manifestVersion": "1.0"})
        # One dependency, one assembly; no execution level, DPI setting or OS list.
        self.assertEqual([child.tag for child in assembly.iter()], [
            v1 + "assembly", v1 + "dependency", v1 + "dependentAssembly", v1 + "assemblyIdentity"])
        identity = assembly.find(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
