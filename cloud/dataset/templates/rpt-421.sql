 select * from R_ZHTJ_TOTAL order by FAccount 
