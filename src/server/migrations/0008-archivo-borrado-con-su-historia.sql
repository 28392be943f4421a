-- An archivo deleted by the tables' owner takes its records, their log and
-- their reservas with it. The log's trigger wrote a line for each record
-- deleted with the archivo, about an archivo no longer there, and the whole
-- deletion failed; now it leaves them out. Otherwise the log as before.

CREATE OR REPLACE FUNCTION ludravenique.registros_despues()
    RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    nombres constant pg_catalog.text[] := ARRAY['Nombre', 'Edad', 'Sexo', 'Talla', 'Peso', 'Fecha', 'Institucion',
                                                'Tipo', 'Observaciones'];
    -- The 9 named fields, then the 34 items.
    antes pg_catalog.text[] := CASE WHEN TG_OP = 'INSERT' THEN pg_catalog.array_fill(''::pg_catalog.text, ARRAY[43])
        ELSE ARRAY[OLD.nombre, OLD.edad, OLD.sexo, OLD.talla, OLD.peso, OLD.fecha, OLD.institucion, OLD.tipo,
                   OLD.observaciones] || OLD.puntos END;
    despues pg_catalog.text[] := CASE WHEN TG_OP = 'DELETE' THEN pg_catalog.array_fill(''::pg_catalog.text, ARRAY[43])
        ELSE ARRAY[NEW.nombre, NEW.edad, NEW.sexo, NEW.talla, NEW.peso, NEW.fecha, NEW.institucion, NEW.tipo,
                   NEW.observaciones] || NEW.puntos END;
    -- The date as dd/mm/yyyy, the way the program shows it; empty without one.
    fecha_antes pg_catalog.text := CASE WHEN TG_OP = 'INSERT' THEN '' ELSE
        coalesce(pg_catalog.to_char(OLD.evaluado, 'DD/MM/YYYY'), '') END;
    fecha_despues pg_catalog.text := CASE WHEN TG_OP = 'DELETE' THEN '' ELSE
        coalesce(pg_catalog.to_char(NEW.evaluado, 'DD/MM/YYYY'), '') END;
    fila ludravenique.registros := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    nueva_version pg_catalog.int8 := CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.version END;
    diferencias pg_catalog.jsonb := '{}'::pg_catalog.jsonb;
BEGIN
    -- Records that go with their archivo leave no log: the log goes with it too,
    -- and a line about an archivo no longer there could not be kept.
    IF TG_OP = 'DELETE' AND NOT EXISTS (SELECT FROM ludravenique.archivos a
                                        WHERE a.centro OPERATOR(pg_catalog.=) OLD.centro
                                          AND a.id OPERATOR(pg_catalog.=) OLD.archivo) THEN
        RETURN NULL;
    END IF;
    FOR i IN 1..43 LOOP
        -- Most saves leave the 34 items as they were.
        EXIT WHEN i = 10 AND antes[10:43] = despues[10:43];
        IF antes[i] IS DISTINCT FROM despues[i] THEN
            diferencias := diferencias || pg_catalog.jsonb_build_object(
                CASE WHEN i <= 9 THEN nombres[i] ELSE 'Punto' || (i - 9) END,
                pg_catalog.jsonb_build_array(antes[i], despues[i]));
        END IF;
    END LOOP;
    IF fecha_antes IS DISTINCT FROM fecha_despues THEN
        diferencias := diferencias || pg_catalog.jsonb_build_object(
            'FechaEvaluacion', pg_catalog.jsonb_build_array(fecha_antes, fecha_despues));
    END IF;
    INSERT INTO ludravenique.cambios (archivo, numero, version, campos)
        VALUES (fila.archivo, fila.numero, nueva_version, diferencias);
    PERFORM pg_catalog.pg_notify('ludravenique_cambios', '');
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION ludravenique.registros_despues() FROM PUBLIC;
