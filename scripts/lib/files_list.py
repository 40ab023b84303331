"""The list of the modification's files a launcher repairs from, for
scripts/publish-files (which writes it) and scripts/check-update (which reads
it as a launcher does).

files.txt is ASCII text, every line ending CR LF (the last one too), no
byte-order mark, no empty line, at most 65,535 bytes in all:

    version<TAB>V
    <SHA-256><TAB><size><TAB><name>
    ...

The first line is the word "version", one tab and the version V (letters,
digits, '.', '-', '_'; 1 to 31 characters): the list holds for launchers
whose installed version is V. Then 1 to 64 lines, one a file, each three
fields separated by exactly one tab:

- SHA-256: 64 lower-case hex digits;
- size: the file's bytes in decimal, 1 to 19 digits, no sign, no leading 0
  (a file is never empty);
- name: the file's inactive name relative to the game folder, as the
  launcher's tables write it, backslash between folders: 1 to 511 printable
  ASCII characters (0x20 to 0x7E) and never a tab, running to the CR that
  ends the line. A blank is written as itself: no quotes, no escapes; a name
  never begins or ends with one.

A name is one of the modification's own files: its five archives, the
packs' four, a language archive "Quelt" + language + ".quelt" (the language
without any of \\ / : * ? " < > | and not empty), or its four textures
under Art\\Textures. Names compare without regard to ASCII letter case, as
Windows compares them, and no name comes twice. A host file, a folder, a
name with "..", a drive or a leading backslash never is. One line that breaks
any of these rules refuses the whole list.

files.txt.sig signs the exact bytes of files.txt as version.html.sig signs
version.html: RSA PKCS#1 v1.5 over SHA-256, exactly as long as the key in
bytes. Each file's bytes are served as files/<SHA-256> beside files.txt:
the list's address up to its last / (without a query or fragment), then
"files/" and the 64 hex digits.
"""
import re
import urllib.parse
from dataclasses import dataclass, field

from update_feed import FILES_PREFIX, version_problem

LIST_NAME = 'files.txt'
SIGNATURE_NAME = 'files.txt.sig'
OBJECTS = 'files'          # the folder beside the list that serves each file by its SHA-256
LIST_LIMIT = 65535         # a launcher reads at most this much of a list
MAX_FILES = 64
MAX_NAME = 511             # the launcher's name buffers hold 511 characters and a NUL
MAX_SIZE_DIGITS = 19
MAX_LANGUAGE = 500         # the longest language the launcher builds a name from
VERSION_WORD = 'version'

# The modification's files by their inactive names, in the launcher's order:
# the five archives of every run, then the two packs' two each.
ARCHIVES = ('QueltArt.Quelt', 'QueltAudio.Quelt', 'QueltINI.Quelt', 'QueltMaps.Quelt',
            'QueltWindow.Quelt')
PACK_ARCHIVES = ('QueltExpack01.quelt', 'QueltExpack01_Art.Quelt', 'QueltExpack02.quelt',
                 'QueltExpack02_Art.Quelt')
TEXTURES = ('Art\\Textures\\SMGERMANFLAG', 'Art\\Textures\\AHOUSE', 'Art\\Textures\\GHOUSE',
            'Art\\Textures\\RHOUSE')
TABLE_NAMES = ARCHIVES + PACK_ARCHIVES + TEXTURES
# What each gives its place to while the modification is active.
ACTIVE_NAMES = {
    'QueltArt.Quelt': 'QueltArt.big', 'QueltAudio.Quelt': 'QueltAudio.big',
    'QueltINI.Quelt': 'QueltINI.Big', 'QueltMaps.Quelt': 'QueltMaps.Big',
    'QueltWindow.Quelt': 'QueltWindow.big', 'QueltExpack01.quelt': 'QueltExpack01.big',
    'QueltExpack01_Art.Quelt': 'QueltExpack01_Art.big', 'QueltExpack02.quelt': 'QueltExpack02.big',
    'QueltExpack02_Art.Quelt': 'QueltExpack02_Art.big',
    **{texture: texture + '.dds' for texture in TEXTURES}}
LANGUAGE_PREFIX, LANGUAGE_SUFFIX, LANGUAGE_ACTIVE_SUFFIX = 'Quelt', '.quelt', '.big'
NOT_IN_A_NAME = '\\/:*?"<>|'


class ListProblem(Exception):
    """A list no launcher takes, with the line and the rule."""


def folded(name):
    """`name` as Windows compares it: ASCII letters in one case."""
    return ''.join(c.lower() if 'A' <= c <= 'Z' else c for c in name)


def language_of(name):
    """The language of the language archive `name`, or None when it is no
    language archive ("Quelt" + language + ".quelt", any letter case)."""
    if len(name) <= len(LANGUAGE_PREFIX) + len(LANGUAGE_SUFFIX) or \
            folded(name[:len(LANGUAGE_PREFIX)]) != folded(LANGUAGE_PREFIX) or \
            folded(name[-len(LANGUAGE_SUFFIX):]) != LANGUAGE_SUFFIX:
        return None
    return name[len(LANGUAGE_PREFIX):-len(LANGUAGE_SUFFIX)]


def outside_problem(name):
    """Why `name` does not stay inside the game folder, or None."""
    if '/' in name or ':' in name:
        return 'holds / or :, which lead outside the game folder or into a stream'
    parts = name.split('\\')
    if name.startswith('\\') or '' in parts:
        return 'begins with a backslash or has an empty part: it leads outside the game folder'
    # Windows drops the dots and blanks that end a part: "..." and ". ." are "..".
    if any(not part.strip('. ') for part in parts):
        return 'holds a . or .. part: it leads outside the game folder'
    return None


def name_problem(name):
    """Why `name` is not one of the modification's files a launcher may
    write, or None."""
    if not name:
        return 'is empty'
    if any(not 0x20 <= ord(c) <= 0x7E for c in name):
        return 'holds a character outside printable ASCII'
    if len(name) > MAX_NAME:
        return f'is {len(name)} characters long; a launcher reads at most {MAX_NAME}'
    if name != name.strip(' '):
        return 'begins or ends with a blank'
    problem = outside_problem(name)
    if problem:
        return problem
    if folded(name) in (folded(known) for known in TABLE_NAMES):
        return None
    language = language_of(name)
    if language is None:
        return ('is not one of the modification\'s files (its archives, the packs\', a '
                'language archive or its textures): a launcher writes no other file')
    if len(language) > MAX_LANGUAGE:
        return (f'names a language of {len(language)} characters; a launcher takes at most '
                f'{MAX_LANGUAGE}')
    if any(c in NOT_IN_A_NAME for c in language):
        return f'names a language that holds one of {NOT_IN_A_NAME}'
    return None


def table_name(name):
    """The name as the launcher's tables write it: a table name in its own
    letter case, a language archive as "Quelt" + language + ".quelt"."""
    for known in TABLE_NAMES:
        if folded(known) == folded(name):
            return known
    return LANGUAGE_PREFIX + language_of(name) + LANGUAGE_SUFFIX


@dataclass
class FilesList:
    version: str = ''
    files: list = field(default_factory=list)  # (sha256, size, name)


def write_list(version, files):
    """The bytes of files.txt for `files`, (sha256, size, name) each."""
    lines = [f'{VERSION_WORD}\t{version}'] + [f'{digest}\t{size}\t{name}'
                                              for digest, size, name in files]
    return ''.join(line + '\r\n' for line in lines).encode('ascii')


def read_list(body):
    """The list in `body`, read as strictly as a launcher reads it; a
    ListProblem naming the first line that breaks a rule."""
    if len(body) > LIST_LIMIT:
        raise ListProblem(f'it has {len(body)} bytes; a launcher reads at most {LIST_LIMIT}')
    if not body.endswith(b'\r\n'):
        raise ListProblem('its last line does not end with CR LF')
    lines = body[:-2].split(b'\r\n')
    found = FilesList()
    seen = set()
    for number, raw in enumerate(lines, 1):
        where = f'line {number}'
        if b'\r' in raw or b'\n' in raw:
            raise ListProblem(f'{where} holds a CR or LF that does not end a line')
        if any(not (0x20 <= byte <= 0x7E or byte == 0x09) for byte in raw):
            raise ListProblem(f'{where} holds a byte that is no printable ASCII')
        line = raw.decode('ascii')
        fields = line.split('\t')
        if number == 1:
            if len(fields) != 2 or fields[0] != VERSION_WORD:
                raise ListProblem(f'{where} is not "version", a tab and the version')
            problem = version_problem(fields[1])
            if problem:
                raise ListProblem(f'{where}: the version {problem}')
            found.version = fields[1]
            continue
        if len(fields) != 3:
            raise ListProblem(f'{where} has {len(fields)} tab-separated fields, not 3')
        digest, size, name = fields
        if not re.fullmatch(r'[0-9a-f]{64}', digest):
            raise ListProblem(f'{where}: the SHA-256 is not 64 lower-case hex digits')
        if not re.fullmatch(r'[1-9][0-9]{0,%d}' % (MAX_SIZE_DIGITS - 1), size):
            raise ListProblem(f'{where}: the size is not 1 to {MAX_SIZE_DIGITS} digits without '
                              'a leading 0')
        problem = name_problem(name)
        if problem:
            raise ListProblem(f'{where}: the name "{name[:100]}" {problem}')
        if folded(name) in seen:
            raise ListProblem(f'{where}: the name "{name}" comes twice')
        seen.add(folded(name))
        found.files.append((digest, int(size), name))
    if not found.files:
        raise ListProblem('it names no file')
    if len(found.files) > MAX_FILES:
        raise ListProblem(f'it names {len(found.files)} files; a launcher reads at most '
                          f'{MAX_FILES}')
    return found


def with_files_word(body, address):
    """A version file's bytes with the word that names the list appended,
    after the checksum and the mirrors."""
    return body + f'{FILES_PREFIX}{address}\r\n'.encode('ascii')


def files_address(words):
    """The list's address: the first files= word among the words a launcher
    reads after the checksum, or None."""
    for word in words:
        if word.startswith(FILES_PREFIX):
            return word[len(FILES_PREFIX):]
    return None


def object_address(list_address, digest):
    """Where the file of SHA-256 `digest` is served: files/<digest> in the
    folder of the list's address (its path up to the last /; a query or a
    fragment of the list's address is not carried over)."""
    parts = urllib.parse.urlsplit(list_address)
    folder = parts.path.rsplit('/', 1)[0]
    return f'{parts.scheme}://{parts.netloc}{folder}/{OBJECTS}/{digest}'
