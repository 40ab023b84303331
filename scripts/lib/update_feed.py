#!/usr/bin/env python3
"""What a released launcher takes from an update server, in one place, for
scripts/package, scripts/publish-update and scripts/check-update: the rules
of an address, the words of a version file, the order of versions, the
header of a Windows program and the update key.

From a shell script:

    update_feed.py address PROGRAM OPTION ADDRESS
        nothing when a launcher can use ADDRESS; else a one-line message
        naming the rule and exit code 2
    update_feed.py file-address PROGRAM OPTION ADDRESS
        the same for an address that must name a file
    update_feed.py release-address PROGRAM OPTION ADDRESS signed|unsigned
        the same for the address a release is built with
    update_feed.py split-address PROGRAM OPTION ADDRESS LEFTOVER
        the message for an address the shell split at a blank; exit code 2
    update_feed.py public-key PROGRAM OPTION FILE
        prints the key's bits and the SHA-256 of its DER form, or a one-line
        message and exit code 2
"""
import hashlib
import re
import subprocess
import sys
import urllib.parse
from dataclasses import dataclass, field

MAX_ADDRESS = 511        # the launcher's address buffers hold 511 characters and a NUL
MAX_VERSION = 31         # the version word's buffer
MAX_MODE = 11            # the mode word's buffer
MAX_MIRRORS = 4          # mirror= words a launcher reads after the checksum
BODY_LIMIT = 65535       # the launcher reads this much of a version file
KEY_BITS = (2048, 4096)  # the build takes update keys of this size
CHECKSUM_PREFIX = 'sha256='
MIRROR_PREFIX = 'mirror='
FILES_PREFIX = 'files='       # the list of the modification's files
UTF8_MARK = b'\xef\xbb\xbf'


class Refusal(Exception):
    """Input no launcher could use: a one-line message, exit code 2."""
    code = 2


class Failure(Exception):
    """Something failed while working (openssl, the disk): exit code 1."""
    code = 1


def shown(text, limit=100):
    """`text` quoted for a message, control characters escaped, a long text
    cut with its length."""
    escaped = text.encode('unicode_escape').decode('ascii').replace('"', '\\"')
    if len(escaped) > limit:
        return f'"{escaped[:limit]}..." ({len(text)} characters)'
    return f'"{escaped}"'


def run_main(program, main):
    """Runs main(), turning a Refusal or Failure into its one-line message
    and exit code; an interrupt ends without a trace."""
    try:
        sys.exit(main())
    except (Refusal, Failure) as problem:
        print(f'{program}: {problem}', file=sys.stderr)
        sys.exit(problem.code)
    except OSError as error:
        where = f'{error.filename}: ' if error.filename else ''
        print(f'{program}: {where}{(error.strerror or str(error)).lower()}', file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        print(f'{program}: interrupted', file=sys.stderr)
        sys.exit(130)


# Options ------------------------------------------------------------------

def parse_options(argv, values=(), repeated=(), flags=(), positionals=0, addresses=()):
    """The options of a command line: each of `values` and `repeated` takes a
    value (a `repeated` one may be given again; all its values in a list),
    `flags` take none. Returns (options, positional words). An option without
    its value, given twice, or unknown is refused; so is a word left over
    right after the value of one of `addresses`, an address the shell split
    at a blank."""
    options = {name: [] for name in repeated}
    words = []
    i = 0
    while i < len(argv):
        if i >= 2 and argv[i - 2] in addresses and not argv[i].startswith('--') and \
                len(words) >= positionals:
            raise Refusal(split_address(argv[i - 2], argv[i - 1], argv[i]))
        word = argv[i]
        if word in values or word in repeated:
            if i + 1 >= len(argv) or argv[i + 1].startswith('--'):
                raise Refusal(f'{word} needs a value')
            if word in values:
                if word in options:
                    raise Refusal(f'{word} is given twice')
                options[word] = argv[i + 1]
            else:
                options[word].append(argv[i + 1])
            i += 2
        elif word in flags:
            options[word] = True
            i += 1
        elif word.startswith('--'):
            raise Refusal(f'unknown option {word}')
        else:
            words.append(word)
            i += 1
    if len(words) > positionals:
        raise Refusal(f'unexpected word {shown(words[positionals])}')
    return options, words


# Addresses ----------------------------------------------------------------

UNSAFE_IN_ADDRESS = '"\\<>^`{|};'


def address_problem(address):
    """Why no launcher could fetch `address`, or None. WinINet takes only
    http:// and https:// addresses with a host; the launcher reads at most
    511 characters of one, and a version file's word ends at a blank."""
    if not re.match(r'https?://', address, re.IGNORECASE):
        return 'must begin with http:// or https://'
    for position, character in enumerate(address, 1):
        if character in ' \t':
            return f'holds a blank at character {position}; write a space as %20'
        if ord(character) < 0x20 or ord(character) == 0x7F:
            return f'holds a control character at character {position}'
        if ord(character) > 0x7E:
            return (f'holds a character outside ASCII at character {position}; '
                    'percent-encode it')
        # Not allowed in an address as they stand, and the build would take
        # them as part of C or CMake (a quote, an escape, a list separator).
        if character in UNSAFE_IN_ADDRESS:
            return (f'holds {character!r} at character {position}; write it as '
                    f'%{ord(character):02X}')
    if len(address) > MAX_ADDRESS:
        return f'is {len(address)} characters long; a launcher reads at most {MAX_ADDRESS}'
    parts = urllib.parse.urlsplit(address)
    if not parts.hostname:
        return 'names no host'
    try:
        parts.port
    except ValueError:
        return 'has a port that is not a number from 0 to 65535'
    return None


def split_address(option, address, leftover):
    """The message for an address the shell split at a blank into
    `address` and the word `leftover`."""
    return (f'{option} {address} is followed by {shown(leftover)}: the shell split an address '
            'at a blank. A launcher\'s address holds no blank, quoted or not: write the blank '
            f'as %20, as in {option} {address}%20{leftover}')


def file_address_problem(address):
    """Why `address` cannot be a file a launcher downloads, or None: it must
    be an address a launcher can fetch, and name a file, not a folder."""
    problem = address_problem(address)
    if problem:
        return problem
    path = urllib.parse.urlsplit(address).path
    if path.endswith('/'):
        return 'ends in /: it names a folder, not a file'
    if path.rsplit('/', 1)[-1] in ('', '.', '..'):
        return 'names no file'
    return None


def release_address_problem(address, signed):
    """Why a release cannot be built with `address` as its version file's,
    or None: a file address, no '#' (the build drops a definition that holds
    one), and with a key no query, since the signature is fetched from the
    address with .sig appended, which would fall into the query."""
    problem = file_address_problem(address)
    if problem:
        return problem
    if '#' in address:
        return (f"holds '#' at character {address.index('#') + 1}; the build cannot carry it: "
                'write it as %23, or leave out the fragment, which no server sees')
    if signed and '?' in address:
        return ('holds a query (?): a launcher built with a key fetches the '
                'signature at the address with .sig appended, which falls into the query, and '
                'a web server answers with the version file itself, so every signed version '
                'file would be ignored')
    return None


def check_file_address(option, address):
    """Refuses an address that is no file a launcher could fetch."""
    problem = file_address_problem(address)
    if problem:
        raise Refusal(f'{option}: the address {problem} (given: {shown(address)})')


def check_address(option, address):
    """Refuses an address no launcher could fetch, naming the rule and what
    was given."""
    problem = address_problem(address)
    if problem:
        raise Refusal(f'{option}: the address {problem} (given: {shown(address)})')


# The version file ---------------------------------------------------------

@dataclass
class VersionFile:
    """The words of a version file as a launcher reads them."""
    version: str = ''            # first word, cut to 31 characters
    mode: str = ''               # second word, cut to 11
    address: str = ''            # third word, cut to 511
    address_word: str = ''       # the third word whole
    fourth: str = ''             # the fourth word whole
    checksum: str = 'none'       # 'none', 'good' (sha256= and 64 hex digits) or 'broken'
    digest: str = ''             # the 64 hex digits, lower case, when good
    mirrors: list = field(default_factory=list)  # mirror= addresses, at most four
    files: str = ''              # the list of the modification's files a launcher fetches
    ignored: list = field(default_factory=list)  # later words a launcher ignores


def body_text(body):
    """The part of a version file's bytes a launcher reads: the first
    65,535 bytes, up to a NUL, without a leading UTF-8 byte-order mark."""
    body = body[:BODY_LIMIT].split(b'\0', 1)[0]
    if body.startswith(UTF8_MARK):
        body = body[len(UTF8_MARK):]
    return body


def is_web_address(address):
    """Whether a launcher takes `address` as a web address: http:// or
    https:// in any letter case. Only such an address is a download page or
    a mirror; the system would start anything else as a program."""
    return address.lower().startswith(('http://', 'https://'))


def read_version_file(body):
    """Splits a version file's bytes the way the launcher does. Words are
    runs of bytes other than space, tab, CR, LF, VT and FF; each is cut to
    its buffer and the rest of it skipped. From the fourth word on, each
    mirror= word whose address is a web address of at most 511 characters is
    a mirror, up to four, and the first files= word names the list of the
    modification's files; any other word there is ignored."""
    # bytes.split() splits at exactly those six blanks.
    words = [w.decode('latin-1') for w in body_text(body).split()]
    words += [''] * (4 - len(words))
    found = VersionFile(version=words[0][:MAX_VERSION], mode=words[1][:MAX_MODE],
                        address=words[2][:MAX_ADDRESS], address_word=words[2], fourth=words[3])
    if words[3].startswith(CHECKSUM_PREFIX):
        digits = words[3][len(CHECKSUM_PREFIX):]
        if re.fullmatch(r'[0-9A-Fa-f]{64}', digits):
            found.checksum, found.digest = 'good', digits.lower()
        else:
            found.checksum = 'broken'
    # A fourth word that is no checksum may be a mirror.
    for word in words[3 if found.checksum == 'none' else 4:]:
        mirror = word[len(MIRROR_PREFIX):]
        if word.startswith(MIRROR_PREFIX) and len(found.mirrors) < MAX_MIRRORS and \
                is_web_address(mirror) and len(mirror) <= MAX_ADDRESS:
            found.mirrors.append(mirror)
        elif word:
            found.ignored.append(word)
    # The first files= word names the list, when a launcher can take its
    # address whole; a later one never stands in for it.
    listed = next((w for w in found.ignored if w.startswith(FILES_PREFIX)), None)
    if listed is not None:
        address = listed[len(FILES_PREFIX):]
        if is_web_address(address) and len(address) <= MAX_ADDRESS:
            found.files = address
    return found


def choose_offer(installed, found, signed):
    """What a launcher whose launcher.ini says `installed` offers for the
    version file `found`: 'download', 'page' or 'none'. Any other version is
    an update, older too; a download needs a version fit for a file name and
    no broken checksum, and in a signed version file the checksum itself; a
    page must be a web address."""
    if installed[:MAX_VERSION] == found.version:
        return 'none'
    if found.mode == 'YES':
        if version_problem(found.version) or found.checksum == 'broken':
            return 'none'
        if signed and found.checksum != 'good':
            return 'none'
        return 'download'
    if found.mode == 'NO' and is_web_address(found.address):
        return 'page'
    return 'none'


def write_version_file(version, mode, address, digest=None, mirrors=()):
    """A version file's bytes: one word a line, CR LF line ends, as Windows'
    own text editor shows them."""
    words = [version, mode, address]
    if digest:
        words.append(CHECKSUM_PREFIX + digest)
    words += [MIRROR_PREFIX + mirror for mirror in mirrors]
    return ''.join(word + '\r\n' for word in words).encode('ascii')


def version_problem(version):
    """Why `version` cannot be published, or None: it becomes a file name
    and a line of the launcher's install script."""
    if not re.fullmatch(r'[A-Za-z0-9._-]+', version):
        return "may hold only letters, digits, '.', '-' and '_'"
    if len(version) > MAX_VERSION:
        return f'is {len(version)} characters long; a launcher reads at most {MAX_VERSION}'
    return None


def compare_versions(a, b):
    """-1, 0 or 1 as `a` comes before, with or after `b`: the parts between
    dots and dashes compared in turn, as numbers where both are numbers, else
    as text; where one runs out first, it comes first (1.0 before 1.0.1).
    Versions equal by their parts but written otherwise (1.01 and 1.1) are
    compared as text: a launcher takes any other text for another version,
    so only the same text is the same version."""
    left, right = re.split(r'[.-]', a), re.split(r'[.-]', b)
    for x, y in zip(left, right):
        # ASCII digits only, compared by their length without leading zeros
        # and then digit by digit: a number of any size, and no int() of a
        # superscript a junk version file may hold.
        if re.fullmatch(r'[0-9]+', x) and re.fullmatch(r'[0-9]+', y):
            x, y = x.lstrip('0'), y.lstrip('0')
            x, y = (len(x), x), (len(y), y)
        if x != y:
            return -1 if x < y else 1
    if len(left) != len(right):
        return -1 if len(left) < len(right) else 1
    return (a > b) - (a < b)


# The patch ----------------------------------------------------------------

KNOWN_KINDS = [(b'PK\x03\x04', 'a zip archive'), (b'7z\xbc\xaf\x27\x1c', 'a 7-Zip archive'),
               (b'Rar!', 'a RAR archive'), (b'\x1f\x8b', 'a gzip file'),
               (b'%PDF', 'a PDF document'), (b'#!', 'a script')]


def windows_program_problem(stream):
    """Why the file open as `stream` (seekable, binary) is not a Windows
    program, or None: it must begin with MZ and carry PE\\0\\0 where the MZ
    header's e_lfanew (at 0x3C) points."""
    stream.seek(0)
    head = stream.read(64)
    if not head:
        return 'is empty'
    if not head.startswith(b'MZ'):
        kind = next((name for magic, name in KNOWN_KINDS if head.startswith(magic)), None)
        if kind is None and head.lstrip()[:1] == b'<':
            kind = 'a web page'
        return ('is not a Windows program: it does not begin with MZ' +
                (f' ({kind})' if kind else ''))
    if len(head) < 64:
        return 'is not a Windows program: too short for an MZ header'
    offset = int.from_bytes(head[0x3C:0x40], 'little')
    stream.seek(offset)
    if stream.read(4) != b'PE\0\0':
        return (f'is not a Windows program: no PE signature at offset {offset}, where its MZ '
                'header points (an MS-DOS program?)')
    _machine, characteristics = file_header(stream, offset)
    if characteristics & IMAGE_FILE_DLL:
        return 'is a DLL, not a program: Windows cannot run it'
    return None


IMAGE_FILE_DLL = 0x2000
MACHINES_64 = {0x8664: 'an x86-64', 0xAA64: 'an ARM64', 0x200: 'an Itanium'}


def file_header(stream, offset):
    """The machine and the characteristics of the PE file header that
    follows the signature at `offset`; zeros where the file ends."""
    stream.seek(offset + 4)
    header = stream.read(20).ljust(20, b'\0')
    return int.from_bytes(header[0:2], 'little'), int.from_bytes(header[18:20], 'little')


def windows_program_warning(stream):
    """What a modder should know of a Windows program that can run
    somewhere, or None: a 64-bit program cannot run on 32-bit Windows."""
    stream.seek(0x3C)
    offset = int.from_bytes(stream.read(4), 'little')
    machine, _characteristics = file_header(stream, offset)
    if machine in MACHINES_64:
        return (f'is {MACHINES_64[machine]} program: it cannot run on 32-bit Windows, where '
                'players get "Can\'t launch patch automatically" or nothing')
    return None


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        for chunk in iter(lambda: f.read(1 << 20), b''):
            digest.update(chunk)
    return digest.hexdigest()


# Keys ---------------------------------------------------------------------

def openssl(*arguments, stdin=subprocess.DEVNULL):
    """openssl's answer; its own messages in .stderr."""
    return subprocess.run(['openssl', *arguments], stdin=stdin, capture_output=True)


def first_line(output):
    lines = output.decode(errors='replace').strip().splitlines()
    return lines[0] if lines else 'no message'


def read_key_file(option, path):
    try:
        with open(path, 'rb') as f:
            return f.read(1 << 20)
    except OSError as error:
        raise Refusal(f'{option} {path}: {error.strerror.lower()}') from None


@dataclass
class PublicKey:
    bits: int
    fingerprint: str  # SHA-256 of the DER form, as BUILDINFO.txt shows it


def public_key(option, path):
    """The RSA public key at `path` a launcher can be built with, or a
    refusal that says what the file is instead."""
    pem = read_key_file(option, path)
    if b'PRIVATE KEY-----' in pem:
        raise Refusal(f'{option} {path} is a private key; give the public key '
                      '(update-public.pem), which the launcher is built with')
    if b'-----BEGIN PUBLIC KEY-----' not in pem or not openssl('pkey', '-pubin', '-in', path,
                                                                  '-noout').returncode == 0:
        raise Refusal(f'{option} {path} is not a public key in PEM form '
                      '(as scripts/make-update-key writes update-public.pem)')
    return checked_public_key(option, path, path)


def checked_public_key(option, path, public_path):
    """The size and fingerprint of the key at `path` (its public half at
    `public_path`), refused unless it is RSA of a size a launcher takes."""
    text = openssl('pkey', '-pubin', '-in', public_path, '-noout', '-text').stdout.decode()
    size = re.search(r'Public-Key: \((\d+) bit', text)
    if 'Modulus' not in text or not size:
        raise Refusal(f'{option} {path} is not an RSA key')
    bits = int(size[1])
    if not KEY_BITS[0] <= bits <= KEY_BITS[1] or bits % 8:
        raise Refusal(f'{option} {path} is a {bits}-bit key; a launcher takes '
                      f'{KEY_BITS[0]} to {KEY_BITS[1]} bits')
    der = openssl('pkey', '-pubin', '-in', public_path, '-outform', 'DER')
    return PublicKey(bits, hashlib.sha256(der.stdout).hexdigest())


def public_part_of_private_key(option, path, public_path):
    """Writes the public half of the private key at `path` to
    `public_path`; refuses a file that is no private key, saying what it is."""
    pem = read_key_file(option, path)
    if b'-----BEGIN PUBLIC KEY-----' in pem:
        raise Refusal(f'{option} {path} is a public key; sign with the private key '
                      '(update-private.pem)')
    if b'PRIVATE KEY-----' not in pem:
        raise Refusal(f'{option} {path} is not a private key in PEM form '
                      '(as scripts/make-update-key writes update-private.pem)')
    # A key with a pass phrase asks for it on the terminal.
    made = openssl('pkey', '-in', path, '-pubout', '-out', public_path, stdin=None)
    if made.returncode != 0:
        raise Refusal(f'{option} {path}: openssl cannot read this private key '
                      f'({first_line(made.stderr)})')
    return checked_public_key(option, path, public_path)


def verifies(public_path, data_path, signature_path):
    """Whether the signature is RSA PKCS#1 v1.5 over SHA-256 of the data's
    exact bytes, under the public key."""
    return openssl('dgst', '-sha256', '-verify', public_path, '-signature', signature_path,
                   data_path).returncode == 0


def main(argv):
    if len(argv) == 4 and argv[0] == 'address':
        program, option, address = argv[1:]
        run_main(program, lambda: check_address(option, address))
    elif len(argv) == 4 and argv[0] == 'file-address':
        program, option, address = argv[1:]
        run_main(program, lambda: check_file_address(option, address))
    elif len(argv) == 5 and argv[0] == 'release-address':
        program, option, address, signed = argv[1:]

        def check():
            problem = release_address_problem(address, signed == 'signed')
            if problem:
                raise Refusal(f'{option}: the address {problem} (given: {shown(address)})')
        run_main(program, check)
    elif len(argv) == 5 and argv[0] == 'split-address':
        program, option, address, leftover = argv[1:]
        print(f'{program}: {split_address(option, address, leftover)}', file=sys.stderr)
        sys.exit(2)
    elif len(argv) == 4 and argv[0] == 'public-key':
        program, option, path = argv[1:]

        def show():
            key = public_key(option, path)
            print(key.bits, key.fingerprint)
        run_main(program, show)
    else:
        print('usage: update_feed.py address PROGRAM OPTION ADDRESS | '
              'public-key PROGRAM OPTION FILE', file=sys.stderr)
        sys.exit(2)


if __name__ == '__main__':
    main(sys.argv[1:])
