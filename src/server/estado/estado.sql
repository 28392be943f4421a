-- Makes of a database brought to the newest schema the state's copy of its
-- centres' archivos: the tables fill only from the centres' publications
-- (the subscriptions that the server's administrator makes), nobody writes
-- them here, and supervisors read the centres granted to them.
-- Applied once, by the program's schema command, in a transaction of its own
-- after the migrations, and marked by the table ludravenique.estado.
--
-- Every name is qualified and every comparison in a policy names
-- pg_catalog's operator, as in the migrations.

-- The mark of the state's copy, and when it was made.
CREATE TABLE ludravenique.estado (
    uno boolean PRIMARY KEY DEFAULT true CHECK (uno),
    desde timestamptz NOT NULL DEFAULT pg_catalog.now(),
    por name NOT NULL DEFAULT session_user
);
INSERT INTO ludravenique.estado DEFAULT VALUES;

-- Here every centre has its row, brought by its subscription; the centre the
-- migrations made up for this server goes (the program has checked that no
-- archivo is here).
DROP INDEX ludravenique.centros_uno;
DELETE FROM ludravenique.centros;
-- The publication every schema makes is a centre's; the state publishes nothing.
DROP PUBLICATION IF EXISTS ludravenique_estado;

-- Archivos of many centres share names: the program shows each with its centre's.
CREATE OR REPLACE FUNCTION ludravenique.a_la_vista(a ludravenique.archivos)
    RETURNS text LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.nombre OPERATOR(pg_catalog.||) ' — ' OPERATOR(pg_catalog.||)
           coalesce((SELECT c.nombre FROM ludravenique.centros c WHERE c.id OPERATOR(pg_catalog.=) a.centro), '?')
$$;

-- Nobody writes the copy: the subscriptions' workers apply the centres' rows
-- as replicas, which run no trigger of this kind.
CREATE FUNCTION ludravenique.solo_lectura()
    RETURNS trigger LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION 'la copia del estado es de solo lectura: los cambios se hacen en el servidor de cada centro'
        USING ERRCODE = 'read_only_sql_transaction';
END
$$;
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.centros
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.archivos
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.registros
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.cambios
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
-- A centre's grants and reservas mean nothing here.
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.permisos
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
CREATE TRIGGER solo_lectura BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON ludravenique.reservas
    FOR EACH STATEMENT EXECUTE FUNCTION ludravenique.solo_lectura();
REVOKE INSERT, UPDATE, DELETE ON ludravenique.registros, ludravenique.reservas FROM ludravenique_docente;
REVOKE ALL ON FUNCTION ludravenique.reservar(bigint, integer), ludravenique.soltar(bigint, integer) FROM PUBLIC;

-- The state's director reads every centre (the centres' director_lee
-- policies, from the migrations, hold here too); a supervisor, the centres
-- granted to her or to a group she belongs to. The grants are the state's
-- own; only the schema's owner changes them.
CREATE TABLE ludravenique.supervisiones (
    centro uuid NOT NULL,
    rol name NOT NULL,
    PRIMARY KEY (centro, rol)
);
ALTER TABLE ludravenique.supervisiones ENABLE ROW LEVEL SECURITY;
ALTER TABLE ludravenique.centros ENABLE ROW LEVEL SECURITY;

-- The centres of the current role, through any role it belongs to; a role
-- dropped since its grant matches nobody. Read with the reader's rights.
CREATE VIEW ludravenique.supervisados WITH (security_invoker = true) AS
    SELECT s.centro
    FROM ludravenique.supervisiones s
    JOIN pg_catalog.pg_roles r ON r.rolname OPERATOR(pg_catalog.=) s.rol
    WHERE pg_catalog.pg_has_role(CURRENT_USER, r.oid, 'MEMBER');

GRANT USAGE ON SCHEMA ludravenique TO ludravenique_supervisor;
GRANT SELECT ON ludravenique.esquema_version, ludravenique.estado, ludravenique.centros, ludravenique.archivos,
    ludravenique.registros, ludravenique.cambios, ludravenique.supervisiones, ludravenique.supervisados
    TO ludravenique_supervisor;
-- The program asks which archivos it may write: here, none (no grant is a supervisor's).
GRANT SELECT ON ludravenique.permisos TO ludravenique_supervisor;
GRANT SELECT ON ludravenique.estado, ludravenique.supervisiones, ludravenique.supervisados
    TO ludravenique_director;
-- The list's search and a child's history (the group may be newer than the migrations).
GRANT EXECUTE ON FUNCTION ludravenique.buscar(uuid, bigint, text, integer, integer),
    ludravenique.del_nino(uuid, bigint, text) TO ludravenique_supervisor;

CREATE POLICY director_lee ON ludravenique.centros FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY director_lee ON ludravenique.supervisiones FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY supervisor_ve_las_suyas ON ludravenique.supervisiones FOR SELECT TO ludravenique_supervisor
    USING (EXISTS (SELECT 1 FROM pg_catalog.pg_roles r
                   WHERE r.rolname OPERATOR(pg_catalog.=) supervisiones.rol
                     AND pg_catalog.pg_has_role(CURRENT_USER, r.oid, 'MEMBER')));
CREATE POLICY supervisor_lee ON ludravenique.centros FOR SELECT TO ludravenique_supervisor
    USING (id OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));
CREATE POLICY supervisor_lee ON ludravenique.archivos FOR SELECT TO ludravenique_supervisor
    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));
CREATE POLICY supervisor_lee ON ludravenique.registros FOR SELECT TO ludravenique_supervisor
    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));
CREATE POLICY supervisor_lee ON ludravenique.cambios FOR SELECT TO ludravenique_supervisor
    USING (centro OPERATOR(pg_catalog.=) ANY (SELECT s.centro FROM ludravenique.supervisados s));
