-- The day each evaluation was made, a column of its record. Nothing for the
-- records from before; a teacher sets it with the record's fields, and the
-- log keeps its changes as one more field, «FechaEvaluacion».

ALTER TABLE ludravenique.registros ADD COLUMN evaluado date;
GRANT INSERT (evaluado), UPDATE (evaluado) ON ludravenique.registros TO ludravenique_docente;

-- The log of a save as in the migration before, the date after the 43
-- fields. A save of the date alone is a version like any other; the exact
-- bytes of an imported record stand for the 43 fields only and stay.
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
