#!/usr/bin/env python3
"""Hand-made mutants: each one a small edit (a rule of the server's made
wider, a check dropped, an outcome told at the wrong time), built and run
against the tests, then taken back. A mutant the tests do not notice
(survived) is a rule nothing guards.

Usage: tools/mutants.py [BUILD] [NAME…]           the migrations' row rules, against the server's tests
       tools/mutants.py [BUILD] session [NAME…]   the session and its storages, against the whole suite
(BUILD: a configured build folder with the tests, default build)
Prints one line a mutant: its name, killed or survived, and the tests that failed.
The sources are put back as they were even when interrupted.
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = "^(test_server|test_serverstore|test_store|test_shared|test_replication)$"
M = "src/server/migrations/"
ESTADO = "src/server/estado/estado.sql"
GRANTED = "(SELECT c.archivo FROM ludravenique.concedidos c)"
WRITABLE = "(SELECT c.archivo FROM ludravenique.concedidos c WHERE c.escritura)"

# name, file, text as it is, text of the mutant (the text must occur once).
MUTANTS = [
    ("read of registros USING true", M + "0002-politicas-una-vez.sql",
     "ON ludravenique.registros FOR SELECT TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY "
     + GRANTED + ");",
     "ON ludravenique.registros FOR SELECT TO ludravenique_docente\n    USING (true);"),
    ("read of cambios USING true", M + "0002-politicas-una-vez.sql",
     "ON ludravenique.cambios FOR SELECT TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY "
     + GRANTED + ");",
     "ON ludravenique.cambios FOR SELECT TO ludravenique_docente\n    USING (true);"),
    ("read of archivos USING true", M + "0002-politicas-una-vez.sql",
     "ON ludravenique.archivos FOR SELECT TO ludravenique_docente\n    USING (id OPERATOR(pg_catalog.=) ANY "
     + GRANTED + ");",
     "ON ludravenique.archivos FOR SELECT TO ludravenique_docente\n    USING (true);"),
    ("insert WITH CHECK true", M + "0002-politicas-una-vez.sql",
     "WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c\n"
     "                                                    WHERE c.escritura));\nCREATE POLICY docente_cambia",
     "WITH CHECK (true);\nCREATE POLICY docente_cambia"),
    ("insert without escritura", M + "0002-politicas-una-vez.sql",
     "WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c\n"
     "                                                    WHERE c.escritura));\nCREATE POLICY docente_cambia",
     "WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY " + GRANTED + ");\nCREATE POLICY docente_cambia"),
    ("update USING without escritura", M + "0002-politicas-una-vez.sql",
     "FOR UPDATE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + ")",
     "FOR UPDATE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + GRANTED + ")"),
    ("update WITH CHECK dropped", M + "0002-politicas-una-vez.sql",
     ")\n    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c\n"
     "                                                    WHERE c.escritura));\nCREATE POLICY docente_borra",
     ");\nCREATE POLICY docente_borra"),
    ("update without escritura (USING and WITH CHECK)", M + "0002-politicas-una-vez.sql",
     "FOR UPDATE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + ")\n"
     "    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c\n"
     "                                                    WHERE c.escritura));",
     "FOR UPDATE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + GRANTED + ");"),
    ("delete without escritura", M + "0002-politicas-una-vez.sql",
     "FOR DELETE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + ");",
     "FOR DELETE TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY " + GRANTED + ");"),
    ("row security off on cambios", M + "0001-archivos.sql",
     "ALTER TABLE ludravenique.cambios ENABLE ROW LEVEL SECURITY;\n", ""),
    ("teacher sees every grant", M + "0001-archivos.sql",
     "FOR SELECT TO ludravenique_docente\n    USING (EXISTS (SELECT 1 FROM pg_catalog.pg_roles r\n"
     "                   WHERE r.rolname = permisos.rol AND pg_catalog.pg_has_role(current_user, r.oid, 'MEMBER')));",
     "FOR SELECT TO ludravenique_docente\n    USING (true);"),
    ("grant widened: teachers write crudo and version", M + "0003-reservas-y-avisos-sin-datos.sql",
     "REVOKE INSERT, UPDATE ON ludravenique.registros FROM ludravenique_docente;\n", ""),
    ("log trigger's search_path with pg_temp first", M + "0004-fecha-de-evaluacion.sql",
     "SECURITY DEFINER\n    SET search_path = pg_catalog, pg_temp",
     "SECURITY DEFINER\n    SET search_path = pg_temp, pg_catalog"),
    ("version starts again at 1", M + "0003-reservas-y-avisos-sin-datos.sql",
     "NEW.version := coalesce((SELECT max(c.version) FROM ludravenique.cambios c\n"
     "                                 WHERE c.archivo = NEW.archivo AND c.numero = NEW.numero), 0) + 1;",
     "NEW.version := 1;"),
    ("version not counted on update", M + "0003-reservas-y-avisos-sin-datos.sql",
     "    NEW.version := OLD.version + 1;\n    RETURN NEW;\nEND\n$$;\n\n-- The log of a save, as before",
     "    RETURN NEW;\nEND\n$$;\n\n-- The log of a save, as before"),
    ("crudo kept over a changed field", M + "0003-reservas-y-avisos-sin-datos.sql",
     "       AND NEW.crudo IS NOT DISTINCT FROM OLD.crudo THEN\n        NEW.crudo := NULL;\n    END IF;\n"
     "    -- Counted by the server, so that every save is one version whoever writes it.\n"
     "    NEW.version := OLD.version + 1;\n    RETURN NEW;\nEND\n$$;\n\n-- The log of a save, as before",
     "       AND NEW.crudo IS NOT DISTINCT FROM OLD.crudo THEN\n        NULL;\n    END IF;\n"
     "    -- Counted by the server, so that every save is one version whoever writes it.\n"
     "    NEW.version := OLD.version + 1;\n    RETURN NEW;\nEND\n$$;\n\n-- The log of a save, as before"),
    ("record may change archivo", M + "0003-reservas-y-avisos-sin-datos.sql",
     "    IF NEW.archivo <> OLD.archivo OR NEW.numero <> OLD.numero THEN\n"
     "        RAISE EXCEPTION 'un registro no cambia de archivo ni de número';\n    END IF;\n"
     "    IF (NEW.nombre",
     "    IF (NEW.nombre"),
    ("reserva under a key not held", M + "0003-reservas-y-avisos-sin-datos.sql",
     "                AND proceso OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid()\n"
     "                AND ludravenique.presente(proceso, clave));",
     "                AND proceso OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid());"),
    ("any live reserva let go", M + "0003-reservas-y-avisos-sin-datos.sql",
     "    USING (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + "\n"
     "           AND (proceso OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid()\n"
     "                OR NOT ludravenique.presente(proceso, clave)));",
     "    USING (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + ");"),
    ("reserva by a reader", M + "0003-reservas-y-avisos-sin-datos.sql",
     "    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY " + WRITABLE + "\n",
     "    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY " + GRANTED + "\n"),
    ("read of reservas USING true", M + "0003-reservas-y-avisos-sin-datos.sql",
     "ON ludravenique.reservas FOR SELECT TO ludravenique_docente\n    USING (archivo OPERATOR(pg_catalog.=) ANY "
     + GRANTED + ");",
     "ON ludravenique.reservas FOR SELECT TO ludravenique_docente\n    USING (true);"),
    ("grants of every role count for everyone", M + "0002-politicas-una-vez.sql",
     "    JOIN pg_catalog.pg_roles r ON r.rolname OPERATOR(pg_catalog.=) p.rol\n"
     "    WHERE pg_catalog.pg_has_role(CURRENT_USER, r.oid, 'MEMBER');",
     "    JOIN pg_catalog.pg_roles r ON r.rolname OPERATOR(pg_catalog.=) p.rol;"),
    ("the program's write check counts every grant", M + "0001-archivos.sql",
     "        WHERE p.archivo = $1 AND (p.escritura OR NOT $2)\n"
     "          AND pg_catalog.pg_has_role(current_user, r.oid, 'MEMBER'))",
     "        WHERE p.archivo = $1 AND (p.escritura OR NOT $2))"),
    ("the program's write check ignores escritura", M + "0001-archivos.sql",
     "        WHERE p.archivo = $1 AND (p.escritura OR NOT $2)\n", "        WHERE p.archivo = $1\n"),
    ("state: registros writable", ESTADO,
     "CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.registros\n"
     "    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();\n", ""),
    ("state: supervisor reads every centre's registros", ESTADO,
     "supervisor_lee ON ludravenique.registros FOR SELECT TO ludravenique_supervisor\n"
     "    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));",
     "supervisor_lee ON ludravenique.registros FOR SELECT TO ludravenique_supervisor\n    USING (true);"),
    ("state: supervisor reads every centre's archivos", ESTADO,
     "supervisor_lee ON ludravenique.archivos FOR SELECT TO ludravenique_supervisor\n"
     "    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));",
     "supervisor_lee ON ludravenique.archivos FOR SELECT TO ludravenique_supervisor\n    USING (true);"),
    ("state: supervisor reads every centre's log", ESTADO,
     "supervisor_lee ON ludravenique.cambios FOR SELECT TO ludravenique_supervisor\n"
     "    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));",
     "supervisor_lee ON ludravenique.cambios FOR SELECT TO ludravenique_supervisor\n    USING (true);"),
    ("state: supervisor reads every centre", ESTADO,
     "supervisor_lee ON ludravenique.centros FOR SELECT TO ludravenique_supervisor\n"
     "    USING (id OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));",
     "supervisor_lee ON ludravenique.centros FOR SELECT TO ludravenique_supervisor\n    USING (true);"),
    ("state: supervisor sees every supervision", ESTADO,
     "FOR SELECT TO ludravenique_supervisor\n    USING (EXISTS (SELECT 1 FROM pg_catalog.pg_roles r\n"
     "                   WHERE r.rolname OPERATOR(pg_catalog.=) supervisiones.rol\n"
     "                     AND pg_catalog.pg_has_role(CURRENT_USER, r.oid, 'MEMBER')));",
     "FOR SELECT TO ludravenique_supervisor\n    USING (true);"),
    ("state: teachers keep their writes", ESTADO,
     "REVOKE INSERT, UPDATE, DELETE ON ludravenique.registros, ludravenique.reservas FROM ludravenique_docente;\n",
     ""),
]


S = "src/core/"
# The session and its storages, run against the whole suite.
SESSION = [
    ("file storage tells a write before write() returns", S + "filestorage.cpp",
     "    later([this] { Q_EMIT written({}); });", "    Q_EMIT written({});"),
    ("file storage tells after its close", S + "filestorage.cpp",
     "void FileStorage::close()\n{\n    told_.clear();", "void FileStorage::close()\n{"),
    ("memory storage does not check the base version", S + "memorystorage.cpp",
     "        if (b.versions.at(one.slot) != one.base)", "        if (false)"),
    ("memory storage's conflict names only the first record", S + "memorystorage.cpp",
     "    if (!conflicts.isEmpty()) // all or nothing, as one transaction",
     "    conflicts = conflicts.mid(0, 1);\n    if (!conflicts.isEmpty())"),
    ("session tries again what failed, queued behind it", S + "evaluationsession.cpp",
     "            rest.removeIf([&slots](int slot) { return slots.contains(slot); });\n", ""),
    ("session keeps its queue past a close", S + "evaluationsession.cpp",
     "    busy_ = false;\n    queued_.clear();\n", "    busy_ = false;\n"),
    ("session keeps the versions it saved over", S + "evaluationsession.cpp",
     "            versions_[slot] = versions.value(slot, versions_[slot] + 1);\n", "            Q_UNUSED(versions);\n"),
    ("session writes over an evaluation being changed here", S + "evaluationsession.cpp",
     "        if (!holding_.contains(slot)) {", "        if (true) {"),
    ("session stops keeping the unsaved work after a save", S + "evaluationsession.cpp",
     "        // What is still unsaved goes on being kept, against what is stored now.\n        keepUnsaved();\n", ""),
    ("session opens to write what the storage opened only to look", S + "evaluationsession.cpp",
     "    if (snapshot.readOnly)\n        access_ = Access::ReadOnly;\n", ""),
]


def run(build, mutant, tests=TESTS):
    name, path, before, after = mutant
    full = os.path.join(ROOT, path)
    with open(full, encoding="utf-8") as f:
        original = f.read()
    if original.count(before) != 1:
        return f"{name}: the text to change is not there once ({original.count(before)})"
    try:
        with open(full, "w", encoding="utf-8") as f:
            f.write(original.replace(before, after))
        built = subprocess.run(["cmake", "--build", build, "--parallel", os.environ.get("LUDRAVENIQUE_MUTANT_JOBS", "8")],
                               capture_output=True, text=True)
        if built.returncode != 0:
            return f"{name}: does not build\n{built.stdout[-2000:]}"
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        tests = subprocess.run(["ctest", "--test-dir", build, "-R", tests, "--parallel", "8", "--timeout", "120"],
                               capture_output=True, text=True, env=env)
        failed = [line.split("-", 1)[-1].strip() for line in tests.stdout.splitlines()
                  if line.strip().startswith(tuple("0123456789")) and "- test_" in line]
        return f"{name}: {'killed by ' + ', '.join(failed) if tests.returncode else 'SURVIVED'}"
    finally:
        with open(full, "w", encoding="utf-8") as f:
            f.write(original)


def main():
    args = sys.argv[1:]
    build = os.path.join(ROOT, "build")
    if args and os.path.isdir(args[0]):
        build = os.path.abspath(args.pop(0))
    if args[:1] == ["session"]:
        chosen, tests, args = SESSION, ".", args[1:]
    else:
        chosen, tests = MUTANTS, TESTS
    for mutant in [m for m in chosen if not args or m[0] in args]:
        print(run(build, mutant, tests), flush=True)
    # The sources as they were, built again.
    subprocess.run(["cmake", "--build", build, "--parallel", "8"], capture_output=True)


if __name__ == "__main__":
    main()
