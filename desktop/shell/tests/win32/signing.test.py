"""Signing the Windows package: with a throwaway code-signing certificate made
here, make_msi.py signs the executable it packs and the package; both
signatures verify against that certificate and against no other. Without one,
the build says the package is not signed."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def certificate(folder, name):
    """A self-signed code-signing certificate and its key."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", f"/CN={name}", "-addext", "keyUsage=critical,digitalSignature",
                    "-addext", "extendedKeyUsage=codeSigning", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


def verify(path, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path], capture_output=True, text=True)


class Signing(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def make(self, *signing):
        msi = os.path.join(self.folder, "orvanta.msi")
        made = subprocess.run([*ARGS.make_msi.split(";"), "--version", "1.0.0", "--executable", ARGS.exe,
                               "--output", msi, *signing], capture_output=True, text=True, check=True)
        exe = os.path.join(self.folder, "extracted")
        subprocess.run(["msiextract", "-C", exe, msi], check=True, capture_output=True)
        [packed] = [os.path.join(root, name) for root, _, names in os.walk(exe)
                    for name in names if name == "orvanta-desktop.exe"]
        return made.stderr, msi, packed

    def test_a_given_certificate_signs_the_executable_and_the_package(self):
        cert, key = certificate(self.folder, "Orvanta test signing")
        other, _ = certificate(self.folder, "Someone else")
        said, msi, exe = self.make("--certificate", cert, "--key", key)
        self.assertNotIn("not signed", said)
        for path in (exe, msi):
            with self.subTest(path=os.path.basename(path)):
                verified = verify(path, cert)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn("Signature verification: ok", verified.stdout)
                self.assertIn("CN=Orvanta test signing", verified.stdout)
                self.assertNotEqual(verify(path, other).returncode, 0)

    def test_without_a_certificate_the_build_says_so(self):
        cert, _ = certificate(self.folder, "Orvanta test signing")
        said, msi, exe = self.make()
        self.assertIn("orvanta.msi and its executable are not signed", said)
        for path in (exe, msi):
            self.assertNotEqual(verify(path, cert).returncode, 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-msi", required=True)
    parser.add_argument("--exe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
